// TEMhostileRequestTest.cpp - requests made to hurt, against the real web server on 127.0.0.1 with
// an LLP server on the same network thread: escapes that are not valid, more values than a table
// takes, and peer-controlled log fields past the cap. Each is answered, and the LLP traffic goes on.
#include "HTPrequest.h"
#include "TEMtestLlpPeer.h"
#include "TEMtestServer.h"
#include "TEMwebServer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

// Sends harmful requests to a running server while an LLP peer exchanges messages with it, so a
// request that stalls or breaks the network thread shows up as a missed round trip. A test writes
// its pages and request bodies below Base, sends them with ask(), and then checks the status, the
// body and the log lines the request left behind. llpAnswered() is called between or during the
// requests, and its message number runs on through the test.
class TEMhostileRequestThreads : public TEMtestServer {
protected:
    /// count pairs "<prefix><n>=" joined by the separator.
    static std::string names(uint32_t count, const std::string& prefix = "n",
                             const std::string& separator = "&") {
        std::string text;
        for (uint32_t i = 0; i < count; ++i) {
            // The separator stands between pairs only: names(3) gives "n0=&n1=&n2=". With the
            // separator "v; " it also supplies the values, as in "c0=v; c1=v; c2=", which makes a
            // cookie list whose last value is empty.
            text += (i ? separator : "") + prefix + std::to_string(i) + "=";
        }
        return text;
    }

    /// The lines of the log that begin with the label.
    std::vector<std::string> lines(const std::string& prefix, const std::string& label) {
        std::vector<std::string> found;
        std::istringstream text(log(prefix));
        // getline splits at LF only, so each line of the log still ends in its CR.
        for (std::string line; std::getline(text, line);) {
            if (line.compare(0, label.size(), label) == 0) {
                found.push_back(line.substr(label.size(), line.size() - label.size() - 1)); // without CR
            }
        }
        return found;
    }

    TEMtestLlpEcho Llp;
    // Raised before each message, so the first one sent is "MSH|1" and no two in a test are alike.
    int Messages = 0;

    /// One LLP round trip; true when it was answered.
    bool llpAnswered() {
        return Llp.roundTrip("MSH|" + std::to_string(++Messages));
    }
};

TEST_F(TEMhostileRequestThreads, EscapesThatAreNotValidAreAnsweredAndTheLlpTrafficGoesOn) {
    // The page is a shell around tok.html, whose tokens print the same name x from several
    // sources. Each row can thus show both where a value arrived and that it did not leak into the
    // other tokens.
    Base.write("web/token.html", "<html><?renderer=\"TEMtokenRenderer\" rendererInfo=\"tok.html\"?></html>");
    Base.write("web/tok.html", "G=[$G{x}$] P=[$P{x}$] S=[$S{x}$] GS=[$GS{x}$]");
    start();
    ASSERT_TRUE(llpAnswered());
    // A broken escape stays as it was sent, while %00 becomes a real zero byte. The expected texts
    // holding one need the s suffix: built from a plain literal, the string would end at that
    // byte.
    const struct {
        const char* query;
        const char* posted;
        std::string body;
    } cases[] = {
        {"x=%00", nullptr, "<html>G=[\0] P=[] S=[] GS=[\0]</html>"s},
        {"x=%ZZ", nullptr, "<html>G=[%ZZ] P=[] S=[] GS=[%ZZ]</html>"},
        {"x=%ZZ%", nullptr, "<html>G=[%ZZ%] P=[] S=[] GS=[%ZZ%]</html>"},
        {"x=%0", nullptr, "<html>G=[%0] P=[] S=[] GS=[%0]</html>"},
        {"x=%", nullptr, "<html>G=[%] P=[] S=[] GS=[%]</html>"},
        {"", "x=%00", "<html>G=[] P=[\0] S=[] GS=[]</html>"s},
        {"", "x=%ZZ", "<html>G=[] P=[%ZZ] S=[] GS=[]</html>"},
        {"", "x=%", "<html>G=[] P=[%] S=[] GS=[]</html>"},
        {"x=%00&y=1", "x=%00%", "<html>G=[\0] P=[\0%] S=[] GS=[\0]</html>"s},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.query) + " / " + (row.posted ? row.posted : "GET"));
        const Answer answer =
            ask("/token.html?"s + row.query, row.posted ? "--data-binary '"s + row.posted + "'" : "");
        EXPECT_EQ(200, answer.status);
        // The whole page, a value's zero byte included.
        EXPECT_EQ(row.body, answer.body);
        // Asked after every row, so that a failure is tied to the request that caused it.
        EXPECT_TRUE(llpAnswered());
    }
}

TEST_F(TEMhostileRequestThreads, HundredThousandNamesAre413WhileTheLlpTrafficGoesOn) {
    start();
    // About 789 kB: 488,890 digits, three more characters for each name, less one separator. It
    // goes through a file because curl reads the body from there.
    Base.write("names.txt", names(100000));
    std::atomic<bool> done{false};
    // Written by the poster thread and read only after join(), so it needs no lock; done is atomic
    // because the loop below polls it meanwhile.
    Answer answer;
    std::thread poster([&] {
        // The empty Expect header keeps curl from announcing the large body and waiting for a
        // go-ahead before sending it.
        answer = ask("/values.html", "-m 120 -H 'Expect:' --data-binary @" + (Base / "names.txt"));
        done = true;
    });
    // The LLP peer is answered while the form is read, and after.
    int roundTrips = 0;
    bool answered = true;
    // The body runs at least once even if the post is already over, and one missed answer ends the
    // loop and stays recorded in answered.
    do {
        answered = llpAnswered() && answered;
        ++roundTrips;
    } while (!done && answered);
    poster.join();
    EXPECT_TRUE(answered) << "after " << roundTrips << " round trips";
    EXPECT_TRUE(llpAnswered());
    EXPECT_EQ(413, answer.status);
    EXPECT_EQ(1u, countOf(log("ErrorLog"), "Too many request values."));
}

TEST_F(TEMhostileRequestThreads, EachTableTakesItsBound) {
    const uint32_t bound = HTPrequest::MaxValuesPerTable;
    std::string parts;
    // The loop includes the bound itself and so writes one part more than is allowed.
    for (uint32_t i = 0; i <= HTPrequest::MaxMultipartParts; ++i) {
        parts += "--B\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) + "\"\r\n\r\nx\r\n";
    }
    Base.write("parts.txt", parts + "--B--\r\n");
    Base.write("within.txt", names(bound));
    start();
    const std::string multipart =
        "-H 'Expect:' -H 'Content-Type: multipart/form-data; boundary=B' --data-binary @" +
        (Base / "parts.txt");
    const struct {
        const char* what;
        std::string path;
        std::string options;
        int status;
    } cases[] = {
        {"query at the bound", "/values.html?" + names(bound), "", 200},
        {"form at the bound", "/values.html", "-H 'Expect:' --data-binary @" + (Base / "within.txt"), 200},
        {"query past it", "/values.html?" + names(bound + 1), "", 413},
        {"cookies past it", "/values.html", "-H 'Cookie: " + names(bound + 1, "c", "v; ") + "'", 413},
        {"multipart past it", "/values.html", multipart, 413},
    };
    // Running total of refusals: each 413 must add exactly one line to the error log, and a served
    // request none.
    size_t refused = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const Answer answer = ask(row.path, row.options);
        EXPECT_EQ(row.status, answer.status);
        if (row.status == 200) {
            // names() leaves the values empty, so each value the page lists shows as "=;".
            EXPECT_EQ(bound, countOf(answer.body, "=;"));
        } else {
            ++refused;
            EXPECT_EQ("", answer.body);
        }
        EXPECT_EQ(refused, countOf(log("ErrorLog"), "Too many request values."));
        EXPECT_TRUE(llpAnswered());
    }
}

TEST_F(TEMhostileRequestThreads, PeerControlledLogFieldsAreCappedOnceEscaped) {
    start();
    const uint32_t cap = TEMwebServer::MaxLoggedBytes;
    std::string controls;
    std::string quotes;
    // Both texts decode to 3000 bytes but grow differently in the log: each %01 takes four
    // characters, 12,001 with the slash, while the alternating line feeds and letters take two and
    // one, 4,501 in all.
    for (int i = 0; i < 3000; ++i) {
        controls += "%01";
        quotes += i % 2 ? "a" : "%0A";
    }
    const struct {
        const char* what;
        std::string path;
        std::string logged; // its start, in the access log
    } cases[] = {
        {"within the cap", "/" + std::string(cap - 1, 'a'), "/" + std::string(cap - 1, 'a')},
        {"plain bytes past it", "/" + std::string(5000, 'a'), "/" + std::string(100, 'a')},
        {"escaped bytes past it", "/" + controls, "/\\x01\\x01"},
        {"mixed escapes past it", "/" + quotes, "/\\na\\na"},
    };
    for (const auto& row : cases) {
        ask(row.path);
    }
    // The log holds one such line for each request, in the order sent, so index i belongs to
    // cases[i].
    const std::vector<std::string> logged = lines("AccessLog", "URI:        ");
    ASSERT_EQ(4u, logged.size());
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(0u, logged[i].find(cases[i].logged));
        EXPECT_LE(logged[i].size(), cap);
        // A cut field may end a little short of the cap, since an escape that does not fit is left
        // out whole.
        EXPECT_GE(logged[i].size(), cap - 8);
    }
    EXPECT_EQ(cap, logged[0].size());
    // A cut field ends with the note of its length, and no escape is cut in two.
    const size_t note = std::string("... (5001 bytes in all)").size();
    EXPECT_EQ(logged[1].size() - note, logged[1].find("... (5001 bytes in all)"));
    EXPECT_EQ(logged[2].size() - note, logged[2].find("... (3001 bytes in all)"));
    // The last complete escape, four characters long, must end exactly where the note begins.
    EXPECT_EQ(logged[2].size() - note, logged[2].rfind("\\x01") + 4);
    EXPECT_EQ(logged[3].size() - note, logged[3].find("... (3001 bytes in all)"));
}

} // namespace
