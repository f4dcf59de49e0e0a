// Tests of the HTTP response: status line, headers, bodies from text and files (and the opening
// of a file body), cookies, and the refusal of header text that would split the response.
#include "HTPresponse.h"
#include "HTPcontentTypeTable.h"
#include "HTPfileSource.h"

#include "COLbinaryBuffer.h"
#include "COLdateTime.h"
#include "COLerror.h"
#include "NETcontentSource.h"
#include "TestTempDir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// The head's lines: the status line first, then the header lines sorted by name.
struct Head {
    std::string statusLine;
    std::map<std::string, std::string> headers;
    // Counted apart from the map, in which two lines of the same name would merge into one and
    // hide a duplicate.
    int headerLines = 0;
};

/// The bytes of a file body, pulled as a connection pulls them, in small pieces.
std::string pulledBody(HTPresponse& response) {
    // The source now belongs to this function and the response no longer has it. A null source, as
    // after clearBody, skips the loop and gives an empty string.
    std::unique_ptr<NETcontentSource> source = response.takeBodySource();
    std::string bytes;
    // Three bytes force several pulls for all but the shortest bodies: "12345" comes as 3 bytes,
    // then 2, then 0 for the end.
    char piece[3];
    for (uint32_t got; source && (got = source->pull(piece, sizeof piece)) != 0;) {
        bytes.append(piece, got);
    }
    return bytes;
}

Head parseHead(const COLstring& text) {
    const std::string head(text.c_str(), text.size());
    Head parsed;
    EXPECT_EQ("\r\n\r\n", head.substr(head.size() - 4)) << head;
    size_t end = head.find("\r\n");
    parsed.statusLine = head.substr(0, end);
    // Each round takes one line. A line end found right at start is the blank line after the
    // headers and stops the loop. For "HTTP/1.1 200 OK\r\n\r\n" the first end is 15 and start is
    // 17, where the next "\r\n" stands, so no header is read.
    for (size_t start = end + 2; (end = head.find("\r\n", start)) != start; start = end + 2) {
        const std::string line = head.substr(start, end - start);
        // The first ": " splits the line, so a value may contain another one.
        const size_t colon = line.find(": ");
        parsed.headers[line.substr(0, colon)] = line.substr(colon + 2);
        ++parsed.headerLines;
    }
    return parsed;
}

class HTPresponseTest : public ::testing::Test {
protected:
    // Declared before Response, which is constructed with it and looks up the content types of its
    // bodies there.
    HTPcontentTypeTable Types;
    HTPresponse Response{Types};
    TestTempDir Directory;
};

} // namespace

TEST_F(HTPresponseTest, NewResponseIs200WithoutHeaders) {
    // No "Content-Length" is written until a body is set.
    EXPECT_EQ("HTTP/1.1 200 OK\r\n\r\n", std::string(Response.headText().c_str()));
    EXPECT_EQ(nullptr, Response.bodyData());
    EXPECT_EQ(0u, Response.bodyLength());
}

TEST_F(HTPresponseTest, StatusLines) {
    struct Case {
        unsigned short status;
        const char* line;
    } cases[] = {
        {200, "HTTP/1.1 200 OK"},
        {204, "HTTP/1.1 204 No Content"},
        {302, "HTTP/1.1 302 Found"},
        {400, "HTTP/1.1 400 Bad Request"},
        {404, "HTTP/1.1 404 Not Found"},
        {413, "HTTP/1.1 413 Payload Too Large"},
        {418, "HTTP/1.1 418 Extension Code"},
        {500, "HTTP/1.1 500 Internal Server Error"},
        {501, "HTTP/1.1 501 Not Implemented"},
        {503, "HTTP/1.1 503 Service Unavailable"},
        {0, "HTTP/1.1 0 Extension Code"},
    };
    // One response takes all the statuses in turn, each replacing the one before. Codes without a
    // phrase of their own, here 418 and 0, are sent as "Extension Code".
    for (const Case& c : cases) {
        Response.setStatus(c.status);
        EXPECT_EQ(c.status, Response.status());
        EXPECT_EQ(c.line, parseHead(Response.headText()).statusLine);
    }
}

TEST_F(HTPresponseTest, TextBodies) {
    struct Case {
        const char* extension;
        const char* type;
        const char* cache;
    } cases[] = {
        {"html", "text/html", "max-age=0"},
        {"txt", "text/plain", "max-age=0"},
        {"css", "text/css", "max-age=3600"},
        {"jpeg", "image/jpeg", "max-age=3600"},
        {"bmp", "image/x-xbitmap", "max-age=3600"},
        {"HTML", "application/octet-stream", "max-age=3600"},
        {"", "application/octet-stream", "max-age=3600"},
    };
    // The same response is reused, so comparing the whole map also shows that each setText
    // replaces the headers of the one before. Extensions match by exact case: "HTML" is unknown
    // and gets the general type and the longer cache time.
    for (const Case& c : cases) {
        Response.setText("abc", c.extension);
        const Head head = parseHead(Response.headText());
        EXPECT_EQ((std::map<std::string, std::string>{
                      {"Content-Length", "3"}, {"Content-Type", c.type}, {"Cache-Control", c.cache}}),
                  head.headers)
            << c.extension;
        EXPECT_EQ("abc",
                  std::string(reinterpret_cast<const char*>(Response.bodyData()), Response.bodyLength()));
    }
}

TEST_F(HTPresponseTest, ClearBodyKeepsLengthAndHeaders) {
    Response.setText("hello", "html");
    // This is what an answer to HEAD needs: the bytes go, but the head still states the length
    // that a GET would have.
    Response.clearBody();
    EXPECT_EQ(nullptr, Response.bodyData());
    EXPECT_EQ(5u, Response.bodyLength());
    EXPECT_EQ("5", parseHead(Response.headText()).headers["Content-Length"]);
}

TEST_F(HTPresponseTest, FileBodies) {
    struct Case {
        const char* name;
        // A std::string rather than a C string, because the first case has a zero byte among its 7
        // bytes.
        std::string content;
        const char* type;
        const char* cache;
    } cases[] = {
        {"logo.PNG", std::string("\x89PNG\0\r\n", 7), "application/octet-stream", "max-age=3600"},
        {"logo.png", "png", "image/png", "max-age=3600"},
        {"README", "no extension", "application/octet-stream", "max-age=3600"},
        {"page.html", "<p>x</p>", "text/html", "max-age=0"},
        {"archive.tar.gz", "gz", "application/octet-stream", "max-age=3600"},
        {"empty.txt", "", "text/plain", "max-age=0"},
    };
    for (const Case& c : cases) {
        // The content type comes from the extension, matched by exact case, so "logo.PNG" is not
        // taken for a png. A name without an extension gets the general type.
        Response.setFile(Directory.writeFile(c.name, c.content).c_str());
        const Head head = parseHead(Response.headText());
        EXPECT_EQ((std::map<std::string, std::string>{{"Content-Length", std::to_string(c.content.size())},
                                                      {"Content-Type", c.type},
                                                      {"Cache-Control", c.cache}}),
                  head.headers)
            << c.name;
        ASSERT_EQ(c.content.size(), Response.bodyLength()) << c.name;
        // The file is read only as the connection sends it.
        EXPECT_EQ(nullptr, Response.bodyData());
        EXPECT_EQ(c.content, pulledBody(Response));
    }
}

TEST_F(HTPresponseTest, AFileBodySendsTheLengthOfItsHeadAndClearBodyClosesIt) {
    const std::string path = Directory.writeFile("grows.txt", "12345");
    Response.setFile(path.c_str());
    // The file grows after setFile has fixed the length at 5. The body must still stop at 5 bytes,
    // or it would run past the "Content-Length" in its head.
    Directory.writeFile("grows.txt", "1234567890");
    EXPECT_EQ("5", parseHead(Response.headText()).headers["Content-Length"]);
    EXPECT_EQ("12345", pulledBody(Response));
    EXPECT_EQ(nullptr, Response.takeBodySource()); // handed over once

    // Setting the file again measures it afresh, which is why the length is 10 below.
    Response.setFile(path.c_str());
    Response.clearBody(); // an answer to HEAD
    EXPECT_EQ(nullptr, Response.takeBodySource());
    EXPECT_EQ(10u, Response.bodyLength());
}

TEST_F(HTPresponseTest, MissingFileOrDirectoryIsRefused) {
    // Set first to show that a setFile that throws leaves the earlier body in place.
    Response.setText("kept", "txt");
    const struct {
        std::string path;
        const char* text;
    } cases[] = {
        {Directory / "missing.html", "Can not send a file response for a file that does not exist: "},
        {Directory.makeDir("sub"), "Can not send a file response for a directory location.: "},
    };
    for (const auto& c : cases) {
        try {
            Response.setFile(c.path.c_str());
            // Reached only if setFile did not throw.
            ADD_FAILURE() << c.path;
        } catch (const COLerror& error) {
            EXPECT_STREQ(c.text, error.Description());
            EXPECT_EQ(0x80000100u, error.Code());
        }
        EXPECT_EQ("kept", std::string(reinterpret_cast<const char*>(Response.bodyData()), 4));
    }
}

TEST_F(HTPresponseTest, OpeningTellsAFileFromEverythingElse) {
    const std::string file = Directory.writeFile("a.txt", "abc");
    const std::string directory = Directory.makeDir("sub");
    // Links are followed: one to a file opens like the file, one to a directory is refused like
    // the directory.
    ASSERT_EQ(0, symlink(file.c_str(), (Directory / "link.txt").c_str()));
    ASSERT_EQ(0, symlink(directory.c_str(), (Directory / "linkToSub").c_str()));
    // Opened for reading, a pipe without a writer would hold the caller for ever.
    ASSERT_EQ(0, mkfifo((Directory / "pipe").c_str(), 0644));
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {file, 0},
        {Directory / "link.txt", 0},
        {Directory / "missing.txt", ENOENT},
        {file + "/", ENOTDIR},
        {directory, EISDIR},
        {Directory / "linkToSub", EISDIR},
        {Directory / "pipe", EINVAL},
    };
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so open must set it on success too, to 0.
        int error = -1;
        std::unique_ptr<HTPfileSource> source = HTPfileSource::open(c.path.c_str(), error);
        EXPECT_EQ(c.error, error) << c.path;
        // A source comes back exactly when the error is 0. The check is fatal because the pulls
        // below depend on it.
        ASSERT_EQ(c.error == 0, source != nullptr) << c.path;
        if (source) {
            EXPECT_EQ(3u, source->length());
            char bytes[8];
            // Asking for 8 bytes gives the 3 there are, and the next pull gives 0 for the end of
            // the file.
            EXPECT_EQ(3u, source->pull(bytes, sizeof bytes));
            EXPECT_EQ("abc", std::string(bytes, 3));
            EXPECT_EQ(0u, source->pull(bytes, sizeof bytes));
        }
    }

    // setFile says what it always said of these; a pipe is refused rather than waited for.
    Response.setText("kept", "txt");
    // A path that is missing or a directory gives the response's own text and code 0x80000100.
    // Other failures to open, such as the pipe, carry the system's error number as their code and
    // its message in the text.
    const struct {
        std::string path;
        std::string text;
        uint32_t code;
    } refused[] = {
        {file + "/", "Can not send a file response for a file that does not exist: ", 0x80000100u},
        {Directory / "linkToSub", "Can not send a file response for a directory location.: ", 0x80000100u},
        {Directory / "pipe", "Open file '" + (Directory / "pipe") + "' failed: Invalid argument",
         uint32_t(EINVAL)},
    };
    for (const auto& c : refused) {
        try {
            Response.setFile(c.path.c_str());
            ADD_FAILURE() << c.path;
        } catch (const COLerror& error) {
            EXPECT_EQ(c.text, error.Description()) << c.path;
            EXPECT_EQ(c.code, error.Code()) << c.path;
        }
        EXPECT_EQ("kept", std::string(reinterpret_cast<const char*>(Response.bodyData()), 4));
    }
}

TEST_F(HTPresponseTest, HeaderSetTwiceGivesOneLine) {
    Response.setHeader("Location", "/first");
    Response.setHeader("Location", "/second");
    const Head head = parseHead(Response.headText());
    // The map in Head would hold one "Location" even if two lines were sent, so the count of lines
    // is what proves the replacement.
    EXPECT_EQ(1, head.headerLines);
    EXPECT_EQ("/second", head.headers.at("Location"));
    EXPECT_EQ("/second", std::string(Response.header("Location").c_str()));
    // Header names are looked up by exact case, and an absent one gives the empty string.
    EXPECT_EQ("", std::string(Response.header("location").c_str()));
}

TEST_F(HTPresponseTest, Cookies) {
    const COLdateTime expiry(2008, 1, 6, 17, 5, 9);
    struct Case {
        const COLdateTime* expires;
        const char* path;
        const char* domain;
        const char* attributes;
        const char* header;
    } cases[] = {
        {nullptr, "", "", "", "SessionID=42; path=/"},
        {&expiry, "", "", "", "SessionID=42; expires=Sun, 06-Jan-2008 17:05:09; path=/"},
        {nullptr, "/config", "example.org", "", "SessionID=42; path=/config; domain=example.org"},
        // Further attributes come last, as they stand.
        {nullptr, "", "example.org", "; HttpOnly", "SessionID=42; path=/; domain=example.org; HttpOnly"},
    };
    for (const Case& c : cases) {
        // An empty path is sent as "/", while an empty domain and a null expiry leave their
        // attributes out. The further attributes are appended without a separator, so they must
        // bring their own "; ".
        Response.setCookie("SessionID", "42", c.expires, c.path, c.domain, c.attributes);
        const Head head = parseHead(Response.headText());
        // Setting a cookie of the same name again replaces its line rather than adding a second
        // one.
        EXPECT_EQ(1, head.headerLines);
        EXPECT_EQ(c.header, head.headers.at("Set-Cookie"));
    }
}

TEST_F(HTPresponseTest, ControlBytesInHeadersAreRefused) {
    // A tab is the one control byte accepted here. The head taken now is compared at the end, to
    // show that the refused calls changed nothing.
    Response.setHeader("X-Kept", "a\tb");
    const COLstring before = Response.headText();
    struct Case {
        std::string name;
        std::string value;
    } cases[] = {
        {"Location", "/a\r\nSet-Cookie: SessionID=1"},
        {"Location", "/a\nb"},
        {"Location", "/a\rb"},
        {"Location", std::string("/a\0b", 4)},
        {"Location", "/a\x01"},
        {"Location", "/a\x7f"},
        {"X\r\nInjected", "1"},
        {std::string("X\0", 2), "1"},
    };
    for (const Case& c : cases) {
        COLstring name;
        // Appending with a length keeps the zero bytes of some cases, at which a C string would be
        // cut short, leaving nothing to refuse.
        name.append(static_cast<uint32_t>(c.name.size()), c.name.data());
        COLstring value;
        value.append(static_cast<uint32_t>(c.value.size()), c.value.data());
        EXPECT_THROW(Response.setHeader(name, value), COLerror) << c.value;
        EXPECT_THROW(Response.setCookie(name, value, nullptr, "", ""), COLerror) << c.value;
    }
    // The path and the domain become part of the "Set-Cookie" line, so they are checked like the
    // name and the value.
    EXPECT_THROW(Response.setCookie("a", "b", nullptr, "/\r\nX: 1", ""), COLerror);
    EXPECT_THROW(Response.setCookie("a", "b", nullptr, "", "d\n"), COLerror);
    // EXPECT_THROW does not hand over the exception, so its code is checked with a catch of its
    // own.
    try {
        Response.setHeader("Location", "/a\r\nb");
    } catch (const COLerror& error) {
        EXPECT_EQ(0x80000100u, error.Code());
    }
    EXPECT_STREQ(before.c_str(), Response.headText().c_str());
}

TEST(HTPcontentTypeTable, ExactLookup) {
    HTPcontentTypeTable types;
    EXPECT_STREQ("image/jpeg", types.contentType("jpg").c_str());
    EXPECT_STREQ("application/octet-stream", types.contentType("Jpg").c_str());
    // A new extension is added to the table, while "txt", which it already knows, has its type
    // replaced.
    types.addContentType("svg", "image/svg+xml");
    types.addContentType("txt", "text/plain; charset=utf-8");
    EXPECT_STREQ("image/svg+xml", types.contentType("svg").c_str());
    EXPECT_STREQ("text/plain; charset=utf-8", types.contentType("txt").c_str());
}
