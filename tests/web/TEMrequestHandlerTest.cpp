// TEMrequestHandlerTest.cpp - the request pipeline against the real web server on 127.0.0.1,
// asked with curl: files (small ones with their head, larger ones in pieces), a pipe, style
// redirects, paths outside the documents directory, 404, listings, pages, the exception page,
// HEAD, POST, other methods and the logs.
#include "TEMrequestHandler.h"

#include "FILfileWatcher.h"
#include "TEMtestServer.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

using TEMrequestHandlerThreads = TEMtestServer;

// Asks a running server for paths and compares status, headers, body and log entries with exact
// texts. A test first puts its documents under "web" in Base, then calls start() and sends
// requests with ask(), whose second argument holds further curl options. Error pages come from
// "server" in Base, and some tests change or remove them while the server runs, to reach the next
// fallback. Tests that count log entries call stop() first, so that the logs are complete when
// read.
TEST_F(TEMrequestHandlerThreads, AFileGoesOutWithItsExactBytesAndType) {
    std::string bytes;
    // Every byte value once: a zero, a line end or a byte above 127 that was treated as text would
    // change the body or its length.
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    Base.write("web/image.png", bytes);
    start();
    const struct {
        const char* path;
        // A string and not a pointer, as the image's first byte is zero and would end a C text at
        // length 0.
        std::string body;
        const char* type;
        const char* cache;
    } cases[] = {
        {"/plain.txt", "plain text\r\nsecond line\n", "text/plain", "max-age=0"},
        {"/image.png", bytes, "image/png", "max-age=3600"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        const Answer answer = ask(row.path);
        EXPECT_EQ(200, answer.status);
        EXPECT_EQ(row.body, answer.body);
        EXPECT_EQ(row.type, answer.headers["Content-Type"]);
        EXPECT_EQ(row.cache, answer.headers["Cache-Control"]);
        EXPECT_EQ(std::to_string(row.body.size()), answer.headers["Content-Length"]);
        EXPECT_EQ("close", answer.headers["Connection"]);
    }
}

TEST_F(TEMrequestHandlerThreads, FilesOnBothSidesOfTheWholeFileSizeArriveWhole) {
    std::string bytes(HTPconnection::WholeFileSize + 1, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The term i / 251 shifts the pattern every 251 bytes, so a piece that is lost, repeated
        // or out of place is noticed. At i = 251 the sum is 1757 + 1, which gives 16 and so 'q';
        // without the shift it would be 'p'.
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    }
    // The empty file is an edge of its own: it still gets status 200 and a length of 0.
    const size_t sizes[] = {0, 1, HTPconnection::WholeFileSize, HTPconnection::WholeFileSize + 1};
    for (size_t size : sizes) {
        Base.write("web/f" + std::to_string(size) + ".bin", bytes.substr(0, size));
    }
    start();
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const Answer answer = ask("/f" + std::to_string(size) + ".bin");
        EXPECT_EQ(200, answer.status);
        EXPECT_EQ(std::to_string(size), answer.headers["Content-Length"]);
        // Compared inside EXPECT_TRUE so that a failure prints the size received and not the whole
        // content.
        EXPECT_TRUE(bytes.substr(0, size) == answer.body) << answer.body.size();
    }
}

TEST_F(TEMrequestHandlerThreads, APipeAmongTheDocumentsIsRefusedNotWaitedFor) {
    // Opening a pipe for reading normally blocks until somebody opens it for writing, and here
    // nobody does.
    ASSERT_EQ(0, mkfifo((Base / "web/pipe.txt").c_str(), 0644));
    start();
    const Answer answer = ask("/pipe.txt");
    EXPECT_EQ(500, answer.status);
    EXPECT_EQ("<html><body><h1>Error</h1>\n<p>Open file &apos;" + (Base / "web/pipe.txt") +
                  "&apos; failed: Invalid argument</p>\n</body></html>\n",
              answer.body);
    // A further request is answered, so the pipe has not held up the server.
    EXPECT_EQ(200, ask("/plain.txt").status);
}

TEST_F(TEMrequestHandlerThreads, StyleErrorsAreMovedAndLogged) {
    start();
    // A null in the last column means that the log is not looked at for that row, not that nothing
    // is logged.
    const struct {
        const char* path;
        const char* location;
        const char* logged;
    } cases[] = {
        {"/sub", "/sub/", "Style Error: Requested directory URL has no forward slash on the end."},
        {"/a%5Cb.html", "/a/b.html",
         "Style Error: Requested URL contains backslash instead of forward slash."},
        // The location is percent-encoded; the query is not carried over.
        {"/a%5Cb%20%22c%3E.html?x=1", "/a/b%20%22c%3E.html", nullptr},
        // A location starts with exactly one "/": "//host" would take the browser to another site.
        {"/%5Cevil.example", "/evil.example", nullptr},
        {"/%5C%5Cevil.example/x", "/evil.example/x", nullptr},
        {"/%5C/%5C/evil.example/", "/evil.example/", nullptr},
        {"//sub", "/sub/", nullptr},
        {"/%2F%5Csub", "/sub", nullptr},
        {"///%2Fsub", "/sub/", nullptr},
    };
    // "/%5C/%5C/evil.example/" decodes to five slashes and backslashes in a row, which shrink to
    // one "/". "//sub" is put right twice in one answer: one slash at the front, and one at the
    // end because it is a directory. With a backslash in the path, as in "/%2F%5Csub", the end
    // slash is not added; asking for "/sub" then brings the redirect of the first row.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        const Answer answer = ask(row.path);
        EXPECT_EQ(301, answer.status);
        EXPECT_EQ(row.location, answer.headers["Location"]);
        // The location goes into the link as it stands in the header. Its quote is already %22
        // there, so it can't end the href attribute.
        EXPECT_EQ(std::string("<html><head><title>301 Moved Permanently</title></head><body><h1>Moved "
                              "Permanently</h1>The document has moved <a href=\"") +
                      row.location + "\">here</A>.<P></body></html>",
                  answer.body);
        if (row.logged) {
            EXPECT_NE(std::string::npos, log("ErrorLog").find(row.logged));
        }
    }
    // With the slash the directory is listed.
    const Answer listing = ask("/sub/");
    EXPECT_EQ(200, listing.status);
    EXPECT_NE(std::string::npos, listing.body.find("<td><b><a href=\"page.html\">page.html</a></b></td>"));
}

TEST_F(TEMrequestHandlerThreads, TheRootIsListedWithEveryNameEscaped) {
    // The name needs two encodings: percent-encoding in the link and HTML escaping in the visible
    // text.
    Base.write("web/<b>x&y", "");
    start();
    const Answer answer = ask("/");
    EXPECT_EQ(200, answer.status);
    EXPECT_EQ("text/html", answer.headers["Content-Type"]);
    // Position 0 means that the body begins with this text.
    EXPECT_EQ(0u, answer.body.find("<html><head><title>/</title></head>\n<body>\n<h1>Listing contents of: "
                                   "/</h1>\n<hr>\n<table>\n"));
    EXPECT_NE(std::string::npos,
              answer.body.find("<tr>\n<td width=\"50\">&nbsp;</td>\n<td width=\"25\"><b>F</b></td>"
                               "<td><b><a href=\"%3Cb%3Ex%26y\">&lt;b&gt;x&amp;y</a></b></td>\n</tr>\n"));
    // A directory is marked D, and its link ends in "/", which spares the browser a redirect.
    EXPECT_NE(std::string::npos,
              answer.body.find("<td width=\"25\"><b>D</b></td><td><b><a href=\"sub/\">sub/</a>"));
    EXPECT_EQ(std::string::npos, answer.body.find("<b>x&y"));
    // The closing text is 29 characters long: 9 + 5 + 15. As find() gives the first match, it also
    // occurs nowhere earlier.
    EXPECT_EQ(answer.body.size() - 29, answer.body.find("</table>\n<hr>\n</body></html>\n"));
}

TEST_F(TEMrequestHandlerThreads, TheDefaultPageIsRenderedForADirectory) {
    // Without this setting "/" is listed, as in the test before.
    start("DefaultPage=\"index.html\"");
    const Answer answer = ask("/");
    EXPECT_EQ(200, answer.status);
    EXPECT_EQ("<html>index Y</html>\n", answer.body);
    // A directory without it is listed.
    EXPECT_NE(std::string::npos, ask("/sub/").body.find("Listing contents of: /sub/"));
}

TEST_F(TEMrequestHandlerThreads, PathsOutsideTheDocumentsOrWithControlBytesAre400) {
    // Exists right beside the documents directory, so a 400 can't be mistaken for the answer to a
    // missing file.
    Base.write("x.txt", "outside");
    Base.write("web/x", "inside");
    start();
    const std::string badRequest = Base.read("server/400.html");
    // The ways out are plain, percent-encoded, with a backslash, and by climbing two levels from a
    // directory one level down. The last three paths stay inside but decode to control bytes.
    for (const char* path : {"/../", "/../x.txt", "/%2e%2e/x.txt", "/..%5Cx.txt", "/sub/../../x.txt",
                             "/x%0D%0ASet-Cookie:%20a=b", "/x%00.txt", "/x%7F"}) {
        SCOPED_TRACE(path);
        const Answer answer = ask(path);
        EXPECT_EQ(400, answer.status);
        EXPECT_EQ(badRequest, answer.body);
        // The decoded line end must not start a header of its own, neither directly nor by way of
        // a redirect.
        EXPECT_EQ(0u, answer.headers.count("Set-Cookie"));
        EXPECT_EQ(0u, answer.headers.count("Location"));
    }
    // A ".." that stays inside is fine.
    EXPECT_EQ("inside", ask("/sub/../x").body);
}

TEST_F(TEMrequestHandlerThreads, AMissingFileIs404OrTheExceptionPageWithout404Html) {
    start();
    Answer answer = ask("/nothere.txt");
    EXPECT_EQ(404, answer.status);
    EXPECT_EQ(Base.read("server/404.html"), answer.body);

    // Takes effect at the very next request, with no pass of the file watcher, unlike the
    // exception page in a later test.
    std::filesystem::remove(Base / "server/404.html");
    answer = ask("/nothere.txt");
    EXPECT_EQ(500, answer.status);
    EXPECT_EQ("<html><body><h1>Error</h1>\n<p>Can not send a file response for a file that does not exist: "
              "</p>\n</body></html>\n",
              answer.body);
}

TEST_F(TEMrequestHandlerThreads, OnlyTheExactExtensionHtmlIsRendered) {
    start();
    // Compared with the bytes on disk: the upper-case extension sends the file as it is, with its
    // page tags unprocessed.
    EXPECT_EQ(Base.read("web/X.HTML"), ask("/X.HTML").body);
    EXPECT_EQ("x Y\n", ask("/x.html").body);
}

TEST_F(TEMrequestHandlerThreads, AFailingPageGetsTheExceptionPageWithStatus500) {
    start();
    Answer answer = ask("/unknown.html?a=1");
    EXPECT_EQ(500, answer.status);
    // The text around the description comes from the exception page, which is itself rendered.
    EXPECT_EQ("<html><body><h1>Error</h1>\n<p>TEM page item error: Unknown renderer requested from "
              "TEMrendererFactory:  TEMtestNoSuchRenderer</p>\n</body></html>\n",
              answer.body);

    // An exception page that fails itself: the fixed page, its description escaped.
    Base.write("server/exception.html", "<?renderer=\"<script>x&y</script>\"?>");
    // Pages are looked at again by the file watcher's next pass.
    FILfileWatcher::checkNow();
    answer = ask("/unknown.html");
    EXPECT_EQ(500, answer.status);
    // The description is that of the exception page's own failure: it names the script text, not
    // the renderer the requested page asked for.
    EXPECT_EQ(
        "<html><head><title>400 Page Rendering Error</title></head><body><h1>Page Rendering Error</h1>"
        "<p>The requested page returned the following rendering error:</p><b>TEM page item error: Unknown "
        "renderer requested from TEMrendererFactory:  &lt;script&gt;x&amp;y&lt;/script&gt;</b><br><br>"
        "</body></html>\n",
        answer.body);

    std::filesystem::remove(Base / "server/exception.html");
    FILfileWatcher::checkNow();
    answer = ask("/unknown.html");
    EXPECT_EQ(500, answer.status);
    // With the exception page gone, failing to open it becomes the error shown. The system's
    // reason after "failed" is left open.
    EXPECT_NE(std::string::npos,
              answer.body.find("<b>Open file &apos;" + (Base / "server/exception.html") + "&apos; failed"))
        << answer.body;
    EXPECT_EQ("text/html", answer.headers["Content-Type"]);

    // Ends the server before the logs are read, so no entry is still to come.
    stop();
    // One error entry per failing request, each with its note in the access log under the same id.
    const std::string errors = log("ErrorLog");
    const std::string access = log("AccessLog");
    // Three requests failed, and in two of them the exception page failed as well; that second
    // failure adds no entry.
    EXPECT_EQ(3u, countOf(errors, "[START]"));
    const size_t entry = errors.find("[START]");
    EXPECT_NE(std::string::npos,
              errors.find("Method:     GET\r\nURI:        /unknown.html\r\nUnique ID:  ", entry));
    // "Unique ID:  " is 12 characters long, so this is where the id starts; it runs to the end of
    // the line.
    const size_t idAt = errors.find("Unique ID:  ", entry) + 12;
    const std::string id = errors.substr(idAt, errors.find("\r\n", idAt) - idAt);
    // The id ties the two logs together. The first request was sent with "?a=1", but its URI line
    // ends at the path.
    EXPECT_NE(std::string::npos, access.find("URI:        /unknown.html\r\n\r\nError:      [" + id +
                                             "] Refer to error log for details.\r\n"));
}

TEST_F(TEMrequestHandlerThreads, HeadSendsTheHeadersOfTheFullAnswerAndRunsThePage) {
    start();
    // With -I curl sends a HEAD request.
    Answer answer = ask("/plain.txt", "-I");
    EXPECT_EQ(200, answer.status);
    EXPECT_EQ("", answer.body);
    // The length of the body that a GET would bring: 10 + 2 + 11 + 1 bytes.
    EXPECT_EQ("24", answer.headers["Content-Length"]);
    EXPECT_EQ("text/plain", answer.headers["Content-Type"]);

    answer = ask("/session.html", "-I");
    EXPECT_EQ(200, answer.status);
    EXPECT_EQ("", answer.body);
    EXPECT_NE("0", answer.headers["Content-Length"]);
    // Skips the 10 characters of "SessionID=" and reads digits up to the ";". Putting the number
    // back into the expected text shows that the id is a plain decimal number and that the
    // attributes follow it exactly. The cookie also proves that the page ran although no body was
    // sent.
    EXPECT_EQ("SessionID=" + std::to_string(std::atoll(answer.headers["Set-Cookie"].c_str() + 10)) +
                  "; path=/; HttpOnly; SameSite=Strict",
              answer.headers["Set-Cookie"]);
}

TEST_F(TEMrequestHandlerThreads, PostValuesReachThePageOnlyForAPost) {
    start();
    // The option --data turns the request into a POST; the query values are still seen, apart from
    // the posted ones.
    EXPECT_EQ("G:q=1;P:p=2;", ask("/values.html?q=1", "--data 'p=2'").body);
    // The same p=2, now in the query of a GET, counts as a query value only.
    const std::string got = ask("/values.html?q=1&p=2").body;
    EXPECT_NE(std::string::npos, got.find("G:q=1;"));
    EXPECT_NE(std::string::npos, got.find("G:p=2;"));
    EXPECT_EQ(std::string::npos, got.find("P:"));
}

TEST_F(TEMrequestHandlerThreads, OtherMethodsAre501WithoutAnAccessEntry) {
    start();
    const Answer answer = ask("/plain.txt", "-X PUT --data 'x'");
    EXPECT_EQ(501, answer.status);
    EXPECT_EQ("", answer.body);
    // The refused method leaves the server answering, and this request gives the access log its
    // one entry.
    EXPECT_EQ(200, ask("/plain.txt").status);
    stop();
    const std::string access = log("AccessLog");
    EXPECT_EQ(std::string::npos, access.find("PUT"));
    // Both requests named this path, so a count of 2 would mean that the PUT was logged.
    EXPECT_EQ(1u, countOf(access, "URI:        /plain.txt"));
}

TEST(TEMrequestHandler, EncodingHelpersKeepRequestTextsInert) {
    // Letters, "/" and "~-._" stay as they are. "%" becomes %25, so a text that is already encoded
    // is encoded once more, and "\r\n" becomes %0D%0A, which can't end a header line.
    EXPECT_EQ("/a%20b/%3C%3E%22%27%26%25%0D%0A~-._",
              std::string(TEMrequestHandler::percentEncoded("/a b/<>\"'&%\r\n~-._").c_str()));
    // Both kinds of quote are escaped too, so the result also fits inside an attribute value.
    EXPECT_EQ("&lt;b&gt;&amp;&quot;&apos;", std::string(TEMrequestHandler::htmlEscaped("<b>&\"'").c_str()));
}

} // namespace
