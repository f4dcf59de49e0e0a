// Tests of the HTTP request: the head, URIs and query values, cookies, URL decoding, form bodies.
#include "HTPrequest.h"
#include "HTPtestRequest.h"
#include "HTPuploadedFile.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using Table = std::map<std::string, std::string>;
using Lists = std::map<std::string, std::vector<std::string>>;

/// Parses the head text as the reader hands it over: in a buffer of its own, cut in place.
bool parseHead(HTPrequest& request, std::string head) {
    return request.parseHead(&head[0], static_cast<uint32_t>(head.size()));
}

/// A POST request over the body (kept alive by the caller) with the given "Content-Type".
void setBody(HTPrequest& request, const std::string& body, const char* contentType) {
    if (contentType) {
        request.addHeader("Content-Type", contentType);
    }
    request.setBody(body.c_str(), static_cast<uint32_t>(body.size()));
    request.parseBody();
}

} // namespace

TEST(HTPrequest, HeadIsCutIntoRequestLineAndHeaders) {
    HTPrequest request;
    ASSERT_TRUE(parseHead(request, "GET /a%20b/c.html?x=1 HTTP/1.1\r\nHost: example\r\n"
                                   "X-Spaced:   two  blanks \r\ncontent-type: lower\r\n\r\n"));
    EXPECT_EQ("GET", HTPbytes(request.method()));
    EXPECT_EQ("/a%20b/c.html?x=1", HTPbytes(request.uri()));
    EXPECT_EQ("/a b/c.html", HTPbytes(request.path()));
    EXPECT_EQ("HTTP/1.1", HTPbytes(request.version()));
    // Values keep their blanks and names their case.
    EXPECT_EQ((Table{{"Host", "example"}, {"X-Spaced", "  two  blanks "}, {"content-type", "lower"}}),
              HTPtable(request.headers()));
    EXPECT_EQ("", HTPbytes(request.header("Content-Type")));
}

TEST(HTPrequest, MalformedHeadsAreRefused) {
    struct Case {
        const char* head;
        bool accepted;
    } cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", true},
        {"GET / HTTP/1.1 extra\r\n\r\n", true},
        {"GET /\r\n\r\n", false},
        {"GET\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nName:NoBlank\r\n\r\n", false},
        // A ": " on a later line does not make a name that runs over a line end.
        {"GET / HTTP/1.1\r\nNoColon\r\nName: value\r\n\r\n", false},
        // Nor does a blank on a later line complete the request line.
        {"GET\r\nName: value\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nEmpty: \r\n\r\n", true},
    };
    for (const Case& c : cases) {
        HTPrequest request;
        EXPECT_EQ(c.accepted, parseHead(request, c.head)) << c.head;
    }
}

TEST(HTPrequest, QueryValues) {
    struct Case {
        const char* uri;
        const char* path;
        Table values;
        Lists lists;
    } cases[] = {
        // The later y replaces 'two words'.
        {"/a%20b/c.html?x=1&y=two+words&y=3", "/a b/c.html", {{"x", "1"}, {"y", "3"}}, {}},
        {"/?y=two+words", "/", {{"y", "two words"}}, {}},
        {"/?k[]=1&k[]=2&k=3", "/", {{"k", "3"}}, {{"k", {"1", "2"}}}},
        // A pair without "=" is skipped; "x=" gives the empty value.
        {"/?flag&x=", "/", {{"x", ""}}, {}},
        // The pair is split at its first "=" before the name is decoded.
        {"/?a%3Db=c", "/", {{"a=b", "c"}}, {}},
        {"/?a=b%26c%3Dd", "/", {{"a", "b&c=d"}}, {}},
        // The name keeps its "+"; an encoded "[]" still makes a list.
        {"/?a+b=1&k%5B%5D=2", "/", {{"a+b", "1"}}, {{"k", {"2"}}}},
        {"/?[]=1", "/", {}, {{"", {"1"}}}},
        {"/plain", "/plain", {}, {}},
        {"/p?", "/p", {}, {}},
        {"/p?&&", "/p", {}, {}},
        // Only the first "?" splits.
        {"/p?q=a?b", "/p", {{"q", "a?b"}}, {}},
    };
    for (const Case& c : cases) {
        HTPrequest request;
        request.setUri(c.uri);
        EXPECT_EQ(c.path, HTPbytes(request.path())) << c.uri;
        EXPECT_EQ(c.values, HTPtable(request.queryValues())) << c.uri;
        EXPECT_EQ(c.lists, HTPlists(request.queryValueLists())) << c.uri;
        EXPECT_TRUE(HTPtable(request.postValues()).empty()) << c.uri;
    }
}

TEST(HTPrequest, UrlDecoding) {
    struct Case {
        std::string encoded;
        std::string decoded;
    } cases[] = {
        {"plain", "plain"},
        {"+", "+"},
        {"%41%62%7e%7E", "Ab~~"},
        {"%e9t%C3%A9", "\xe9t\xc3\xa9"},
        {"%2541", "%41"}, // a decoded "%" is not decoded again
        // Two valid escapes of a zero byte and a control byte: the bytes themselves.
        {"a%00b", std::string("a\0b", 3)},
        {"%0D%0a", "\r\n"},
        // An escape that is not "%" and two hexadecimal digits stays as it was sent.
        {"%ZZ", "%ZZ"},
        {"%zz!", "%zz!"},
        {"%4g", "%4g"},
        {"%g4", "%g4"},
        {"%41%4", "A%4"},
        {"%0", "%0"},
        {"a%", "a%"},
        {"%", "%"},
        {"%%41", "%A"},
        {"%-1%+1% 1%0x", "%-1%+1% 1%0x"},
        {"100%", "100%"},
    };
    for (const Case& c : cases) {
        COLstring text;
        text.append(static_cast<uint32_t>(c.encoded.size()), c.encoded.data());
        HTPrequest::urlDecode(text);
        EXPECT_EQ(c.decoded, HTPbytes(text)) << c.encoded;
    }
}

TEST(HTPrequest, Cookies) {
    struct Case {
        std::vector<const char*> lines;
        Table cookies;
    } cases[] = {
        {{"SessionID=1234; theme=dark blue"}, {{"SessionID", "1234"}, {"theme", "dark blue"}}},
        // The blank leaves the name, not the value.
        {{"a = 1"}, {{"a", " 1"}}},
        // Two Cookie lines: the cookies add up, a name set twice keeps the last value.
        {{"SessionID=1234; theme=dark blue", "a = 1; theme=light"},
         {{"SessionID", "1234"}, {"theme", "light"}, {"a", " 1"}}},
        {{"novalue"}, {}},
        {{"a=1;"}, {{"a", "1"}}},
        {{"a=x=y"}, {{"a", "x=y"}}},
        // A ";" before the "=" ends no value: this one runs to the end.
        {{"a; b=1"}, {{"a;b", "1"}, {"b", "1"}}},
    };
    for (const Case& c : cases) {
        HTPrequest request;
        for (const char* line : c.lines) {
            request.addHeader("Cookie", line);
        }
        EXPECT_EQ(c.cookies, HTPtable(request.cookies())) << c.lines[0];
        EXPECT_EQ(c.lines.back(), HTPbytes(request.header("Cookie")));
    }
    HTPrequest request;
    request.addHeader("cookie", "a=1");
    EXPECT_TRUE(HTPtable(request.cookies()).empty());
}

TEST(HTPrequest, UrlEncodedBodies) {
    struct Case {
        const char* contentType;
        std::string body;
        Table values;
        Lists lists;
    } cases[] = {
        {"application/x-www-form-urlencoded",
         "name=J+Doe&tags[]=a&tags[]=b",
         {{"name", "J Doe"}},
         {{"tags", {"a", "b"}}}},
        {nullptr, "a=1", {{"a", "1"}}, {}},
        // Not "Content-Type": read as pairs, whatever it says.
        {"text/plain", "a=1&b", {{"a", "1"}}, {}},
        // A zero byte ends the text.
        {"text/plain", std::string("a=1&b=2\0&c=3", 12), {{"a", "1"}, {"b", "2"}}, {}},
        {"text/plain", "", {}, {}},
    };
    for (const Case& c : cases) {
        HTPrequest request;
        setBody(request, c.body, c.contentType);
        EXPECT_EQ(c.values, HTPtable(request.postValues())) << c.body;
        EXPECT_EQ(c.lists, HTPlists(request.postValueLists())) << c.body;
        EXPECT_TRUE(HTPtable(request.queryValues()).empty());
    }
    // A lower-case "content-type" is another header: the multipart body is read as pairs.
    HTPrequest request;
    request.addHeader("content-type", "multipart/form-data; boundary=X");
    const std::string body = "--X\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--X--\r\n";
    setBody(request, body, nullptr);
    EXPECT_EQ((Table{{"--X\r\nContent-Disposition: form-data; name", "\"a\"\r\n\r\n1\r\n--X--\r\n"}}),
              HTPtable(request.postValues()));
}

TEST(HTPrequest, SingleValuesReplace) {
    HTPrequest request;
    request.setUri("/?ErrorMessage=old");
    request.setQueryValue("ErrorMessage", "new");
    request.setPostValue("p", "1");
    request.setPostValue("p", "2");
    EXPECT_EQ((Table{{"ErrorMessage", "new"}}), HTPtable(request.queryValues()));
    EXPECT_EQ((Table{{"p", "2"}}), HTPtable(request.postValues()));
}

namespace {

/// count pairs "<prefix><n>=v" joined by "&".
std::string pairs(uint32_t count, const std::string& prefix = "n", const char* separator = "&") {
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        text += (i ? separator : "") + prefix + std::to_string(i) + "=v";
    }
    return text;
}

/// A multipart body of count parts, each a field of its own.
std::string multipartBody(uint32_t count) {
    std::string body;
    for (uint32_t i = 0; i < count; ++i) {
        body += "--B\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) + "\"\r\n\r\nx\r\n";
    }
    return body + "--B--\r\n";
}

} // namespace

TEST(HTPrequest, TablesTakeAtMostTheirBoundAndNothingPastIt) {
    const uint32_t bound = HTPrequest::MaxValuesPerTable;
    const uint32_t parts = HTPrequest::MaxMultipartParts;
    const auto repeated = [](const std::string& text, uint32_t count) {
        std::string all;
        for (uint32_t i = 0; i < count; ++i) {
            all += text;
        }
        return all;
    };
    const char* const multipart = "multipart/form-data; boundary=B";
    const struct Case {
        const char* what;
        std::string query;
        std::vector<std::string> cookieLines;
        std::string body;
        const char* contentType;
        bool tooMany;
        size_t stored;
    } cases[] = {
        {"query at the bound", pairs(bound), {}, "", nullptr, false, bound},
        {"query past it", pairs(bound + 1), {}, "", nullptr, true, 0},
        // Pairs without "=" are no values.
        {"query with bare names", pairs(bound) + "&a&b&c", {}, "", nullptr, false, bound},
        // A name set twice is still two values.
        {"query of one name", repeated("a=1&", bound + 1), {}, "", nullptr, true, 0},
        // The single and the list table each take the bound.
        {"query single and list tables",
         pairs(bound) + repeated("&k%5B%5D=1", bound),
         {},
         "",
         nullptr,
         false,
         2 * bound},
        {"query list past it", "x=1" + repeated("&k[]=1", bound + 1), {}, "", nullptr, true, 0},
        {"form body at the bound", "", {}, pairs(bound), nullptr, false, bound},
        {"form body past it", "", {}, pairs(100000), nullptr, true, 0},
        {"cookies at the bound", "", {pairs(bound, "c", "; ")}, "", nullptr, false, bound},
        {"cookies past it", "", {pairs(bound + 1, "c", "; ")}, "", nullptr, true, 0},
        // Cookies of several lines add up: the line that passes the bound stores nothing.
        {"cookies over two lines",
         "",
         {pairs(bound / 2 + 1, "a", "; "), pairs(bound / 2, "b", "; ")},
         "",
         nullptr,
         true,
         bound / 2 + 1},
        {"multipart at the bound", "", {}, multipartBody(parts), multipart, false, parts},
        {"multipart past it", "", {}, multipartBody(parts + 1), multipart, true, 0},
        // Each source counts against its own tables: the query's values leave the body's alone.
        {"query and body at the bound", pairs(bound), {}, pairs(bound), nullptr, false, 2 * bound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HTPrequest request;
        request.setUri(("/?" + c.query).c_str());
        for (const std::string& line : c.cookieLines) {
            request.addHeader("Cookie", line.c_str());
        }
        if (!c.body.empty()) {
            setBody(request, c.body, c.contentType);
        }
        EXPECT_EQ(c.tooMany, request.tooManyValues());
        // Every value the request holds, in all its tables.
        size_t values = HTPtable(request.queryValues()).size() + HTPtable(request.postValues()).size() +
                        HTPtable(request.cookies()).size();
        for (auto* lists : {&request.queryValueLists(), &request.postValueLists()}) {
            for (const auto& list : HTPlists(*lists)) {
                values += list.second.size();
            }
        }
        HTPrequest::FileIterator& files = request.uploadedFiles();
        while (files.moveNext()) {
            ++values;
        }
        EXPECT_EQ(c.stored, values);
    }
}

TEST(HTPrequest, TheBodyIsParsedOnce) {
    HTPrequest request;
    const std::string body = "k[]=1&a=2";
    request.setBody(body.c_str(), static_cast<uint32_t>(body.size()));
    request.parseBody();
    request.parseBody();
    EXPECT_EQ((Lists{{"k", {"1"}}}), HTPlists(request.postValueLists()));
}
