// Tests of the service host's event reports and log stream, in the test process itself.
#include "SDMserver.h"

#include "COLerror.h"
#include "COLostream.h"
#include "TestPlatformRoot.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Calls the host's reporting directly, with no service started: event records are read back from a
// file under the test's platform root, and log text is captured in a string. The callbacks are
// empty because no test here runs the service.
class IdleServer : public SDMserver {
public:
    IdleServer() : SDMserver("SDMevents") {}
    void onInit(bool) override {}
    void onRun() override {}
};

TEST(SDMserverEvent, SeverityChoosesTheEventType) {
    struct Case {
        int Severity;
        char Type;
    };
    // Severities 0 to 3 give type 1 and 4 gives 2; the other values tried, -1 included, give 4.
    const Case cases[] = {{0, '1'}, {1, '1'}, {2, '1'}, {3, '1'}, {4, '2'}, {5, '4'}, {-1, '4'}, {100, '4'}};
    TestPlatformRoot root;
    IdleServer server;
    std::string expected;
    for (const Case& test : cases) {
        const std::string text = "severity " + std::to_string(test.Severity);
        server.reportEvent(COLstring(text.c_str()), test.Severity);
        expected += std::string("SDMevents\t") + test.Type + "\t100\t" + text + "\n";
    }
    EXPECT_EQ(expected, root.read("eventlog.txt"));
}

TEST(SDMserverEvent, ErrorIsReportedInItsPrintedForm) {
    TestPlatformRoot root;
    IdleServer server;
    server.reportEvent(COLerror("Disk full", 0x1234), 4);
    // Line breaks within the error's text are written as a backslash and an n, keeping the record
    // on one line; only the final newline is real.
    EXPECT_EQ("SDMevents\t2\t100\tError Code: 0x1234\\nDescription: Disk full\\n\n",
              root.read("eventlog.txt"));
}

TEST(SDMserverEvent, LogStreamWritesToTheSinkItIsGiven) {
    IdleServer server;
    COLstring log;
    // False leaves ownership with the test, as the string is a local.
    server.setLogSink(&log, false);
    server.logStream() << "line " << 7 << newline;
    EXPECT_STREQ("line 7\n", log.c_str());
    // Back to an owned sink before the string goes.
    server.setLogSink(new COLstring, true);
}

} // namespace
