// Tests of multipart form bodies: fields, uploaded files, their names and bytes, broken bodies.
#include "HTPrequest.h"
#include "HTPtestRequest.h"
#include "HTPuploadedFile.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using Table = std::map<std::string, std::string>;

/// One part as a browser writes it, from the boundary line to the content's end.
std::string part(const std::string& disposition, const std::string& content, const std::string& type = "") {
    // The delimiter line is two dashes plus the boundary XyZ that post() names by default. The CR
    // LF after the content belongs to the next delimiter, so parts joined together and ended with
    // Closing form a whole body.
    std::string text = "--XyZ\r\nContent-Disposition: form-data; " + disposition + "\r\n";
    // Without a type the part has no such header line, and files() then shows an empty type.
    if (!type.empty()) {
        text += "Content-Type: " + type + "\r\n";
    }
    return text + "\r\n" + content + "\r\n";
}

const std::string Closing = "--XyZ--\r\n";

/// The uploaded files as field -> (name, type, bytes).
std::map<std::string, std::vector<std::string>> files(const HTPrequest& request) {
    std::map<std::string, std::vector<std::string>> table;
    HTPrequest::FileIterator& iterator = request.uploadedFiles();
    // moveNext() has to come before the first key() and value(), as the loop does here.
    while (iterator.moveNext()) {
        const HTPuploadedFile& file = *iterator.value();
        // Contents are taken by start and size, so zero bytes inside a file survive the
        // comparison.
        table[HTPbytes(iterator.key())] = {
            HTPbytes(file.fileName()), HTPbytes(file.contentType()),
            std::string(reinterpret_cast<const char*>(file.bytes().start()), file.bytes().size())};
    }
    return table;
}

class HTPrequestMultipart : public ::testing::Test {
protected:
    /// Parses the body as a POST with the given "Content-Type".
    void post(const std::string& body, const char* contentType = "multipart/form-data; boundary=XyZ") {
        // The member keeps the bytes in place after post() returns, so the pointer handed to
        // setBody() still holds while the test looks at the results.
        Body = body;
        Request.addHeader("Content-Type", contentType);
        Request.setBody(Body.c_str(), static_cast<uint32_t>(Body.size()));
        Request.parseBody();
    }

    // Declared before Request and so destroyed after it.
    std::string Body;
    HTPrequest Request;
};

} // namespace

TEST_F(HTPrequestMultipart, FieldsAndFiles) {
    // The length is given because the content holds zeros; 17 counts the 16 bytes written plus the
    // literal's own ending zero. The blank line and the "--Xy" inside look like a head end and the
    // start of a delimiter, yet must stay content.
    const std::string binary("\0\r\n\r\nPNG\r\n--Xy\0\xff", 17);
    // The blanks in "image / png" are dropped from the type, paths of both styles shrink to their
    // last component, and an empty file with a name still counts as a file.
    post(part("name=\"user\"", "J Doe") + part("name=\"note\"", "line 1\r\nline 2") +
         part("name=\"logo\"; filename=\"logo.png\"", binary, "image / png") +
         part("name=\"report\"; filename=\"D:\\Reports\\report.txt\"", "text", "text/plain") +
         part("name=\"unix\"; filename=\"/home/u/a.txt\"", "") + part("name=\"tags[]\"", "a") + Closing);
    EXPECT_EQ((Table{{"user", "J Doe"}, {"note", "line 1\r\nline 2"}, {"tags[]", "a"}}),
              HTPtable(Request.postValues()));
    EXPECT_EQ((std::map<std::string, std::vector<std::string>>{
                  {"logo", {"logo.png", "image/png", binary}},
                  {"report", {"report.txt", "text/plain", "text"}},
                  {"unix", {"a.txt", "", ""}},
              }),
              files(Request));
    EXPECT_TRUE(HTPtable(Request.queryValues()).empty());
}

TEST_F(HTPrequestMultipart, EmptyFileInputIsAPostValue) {
    // An empty file name with no content gives a post value rather than a file, unlike the name
    // ".." below, which is refused but still leaves a file.
    post(part("name=\"upload\"; filename=\"\"", "", "application/octet-stream") + Closing);
    EXPECT_EQ((Table{{"upload", ""}}), HTPtable(Request.postValues()));
    EXPECT_TRUE(files(Request).empty());
}

TEST_F(HTPrequestMultipart, UploadNamesNeverLeaveTheirDirectory) {
    struct Case {
        const char* sent;
        const char* kept;
    } cases[] = {
        {"report.txt", "report.txt"},
        {"D:\\Reports\\report.txt", "report.txt"},
        {"../../etc/passwd", "passwd"},
        {"..", ""},
        {".", ""},
        {"dir/..", ""},
        {"C:\\dir\\", ""},
        {"..\\", ""},
    };
    // What follows the last slash or backslash is kept, unless it is "." or "..": "dir/.." leaves
    // ".." and so gives an empty name.
    for (const Case& c : cases) {
        EXPECT_EQ(c.kept, HTPbytes(HTPuploadedFile::plainFileName(c.sent))) << c.sent;
    }
    // Through the parser: a refused name still gives the file, under the empty name.
    post(part("name=\"f\"; filename=\"..\"", "x") + Closing);
    EXPECT_EQ((std::map<std::string, std::vector<std::string>>{{"f", {"", "", "x"}}}), files(Request));
}

TEST_F(HTPrequestMultipart, LaterPartOfOneNameReplaces) {
    // Files and plain values follow the same rule, and the later file replaces name and content
    // together.
    post(part("name=\"f\"; filename=\"a.txt\"", "first") + part("name=\"f\"; filename=\"b.txt\"", "second") +
         part("name=\"v\"", "1") + part("name=\"v\"", "2") + Closing);
    EXPECT_EQ((std::map<std::string, std::vector<std::string>>{{"f", {"b.txt", "", "second"}}}),
              files(Request));
    EXPECT_EQ((Table{{"v", "2"}}), HTPtable(Request.postValues()));
}

// A part counts once a boundary follows it, so without a closing one "a" is kept and "b" is lost.
// A bad part is skipped and reading resumes at the next boundary. The prefix "multipart/" is
// matched by case: with a capital M the body is read as name=value text and splits at its first
// equals sign, right after "name".
TEST_F(HTPrequestMultipart, BrokenBodiesGiveWhatTheyCan) {
    struct Case {
        const char* name;
        std::string contentType;
        std::string body;
        Table values;
    } cases[] = {
        {"no boundary", "multipart/form-data", part("name=\"a\"", "1") + Closing, {}},
        {"empty boundary", "multipart/form-data; boundary=", part("name=\"a\"", "1") + Closing, {}},
        {"boundary absent from body", "multipart/form-data; boundary=Other", part("name=\"a\"", "1"), {}},
        {"no closing boundary",
         "multipart/form-data; boundary=XyZ",
         part("name=\"a\"", "1") + part("name=\"b\"", "2"),
         {{"a", "1"}}},
        {"part without a name",
         "multipart/form-data; boundary=XyZ",
         "--XyZ\r\nContent-Disposition: form-data\r\n\r\nx\r\n" + part("name=\"b\"", "2") + Closing,
         {{"b", "2"}}},
        {"part without a head end",
         "multipart/form-data; boundary=XyZ",
         "--XyZ\r\nname=\"a\"\r\n" + part("name=\"b\"", "2") + Closing,
         {{"b", "2"}}},
        // Two boundaries with no CR LF between them: that part is ignored, never read backwards.
        {"boundaries back to back",
         "multipart/form-data; boundary=XyZ",
         "--XyZXyZ" + part("name=\"b\"", "2") + Closing,
         {{"b", "2"}}},
        {"boundary at the very end", "multipart/form-data; boundary=XyZ", "XyZ", {}},
        {"name quote never closed",
         "multipart/form-data; boundary=XyZ",
         "--XyZ\r\nname=\"abc\r\n\r\nv\r\n--XyZ--",
         {{"abc", "v"}}},
        {"lower-case prefix",
         "Multipart/form-data; boundary=XyZ",
         part("name=\"a\"", "1") + Closing,
         {{"--XyZ\r\nContent-Disposition: form-data; name", "\"a\"\r\n\r\n1\r\n--XyZ--\r\n"}}},
    };
    for (const Case& c : cases) {
        // A fresh request per case keeps headers and values of the previous case out.
        HTPrequest request;
        request.addHeader("Content-Type", c.contentType.c_str());
        request.setBody(c.body.c_str(), static_cast<uint32_t>(c.body.size()));
        request.parseBody();
        EXPECT_EQ(c.values, HTPtable(request.postValues())) << c.name;
        EXPECT_TRUE(files(request).empty()) << c.name;
    }
}

TEST_F(HTPrequestMultipart, PartsStayInsideTheBody) {
    // The body length cuts off a boundary that lies behind it in memory.
    const std::string text = part("name=\"a\"", "1") + Closing;
    Body = text;
    Request.addHeader("Content-Type", "multipart/form-data; boundary=XyZ");
    // The length ends after "--X" of the closing delimiter while Body holds the rest. A parser
    // that searched past the length would find the boundary and report a=1; one that respects it
    // sees a part with no end and gives nothing.
    Request.setBody(Body.c_str(), static_cast<uint32_t>(text.find("--XyZ--")) + 3);
    Request.parseBody();
    EXPECT_TRUE(HTPtable(Request.postValues()).empty());
}
