// Tests of the service host under the service manager: the test service as a child started with
// KOVA_SERVICE_NAME, its recorded states, its messages to systemd, its stop and its failures.
#include "SDMserverTestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace SDMserverTest;

namespace {

using Records = std::vector<std::string>;

const std::map<std::string, std::string> AsService = {{"KOVA_SERVICE_NAME", "SDMtest"}};

// The variables of the service started by the service manager that listens on systemd.
std::map<std::string, std::string> toldTo(const NotifySocket& systemd) {
    std::map<std::string, std::string> variables = AsService;
    variables["NOTIFY_SOCKET"] = systemd.Path;
    return variables;
}

TEST(SDMserverServiceThreads, NotStartedAsTheServiceRunServiceReturnsFalse) {
    // Without the variable, and with it naming another service.
    for (const char* name : {"", "OTHER"}) {
        SCOPED_TRACE(name);
        TestPlatformRoot root;
        std::map<std::string, std::string> variables;
        if (*name != 0) {
            variables["KOVA_SERVICE_NAME"] = name;
        }
        ServerChild child(root, {"service"}, variables);
        EXPECT_EQ(1u, child.waitForExit());
        EXPECT_EQ("Service Error: If you wish to run this program like a normal process please use --run:\n",
                  afterPid(child.Error.text()));
        EXPECT_EQ("", child.Output.text());
        EXPECT_EQ("", root.read("SDMtest.status.log"));
    }
}

TEST(SDMserverServiceThreads, StatesRunFromStartToStopAndSystemdIsTold) {
    TestPlatformRoot root;
    NotifySocket systemd(root / "notify");
    ServerChild child(root, {"service"}, toldTo(systemd));
    ASSERT_TRUE(child.Output.waitFor("onRun waiting\n"));
    EXPECT_EQ("READY=1", systemd.receive());
    EXPECT_EQ((Records{"2 0 0", "4 0 0"}), statusRecords(root, child.pid()));

    // Interrogate reports the state again.
    child.signal(SIGHUP);
    EXPECT_EQ("READY=1", systemd.receive());
    EXPECT_EQ((Records{"2 0 0", "4 0 0", "4 0 0"}), statusRecords(root, child.pid()));

    child.signal(SIGTERM);
    EXPECT_EQ("STOPPING=1", systemd.receive());
    EXPECT_EQ(0u, child.waitForExit());
    EXPECT_FALSE(systemd.hasMessage());
    EXPECT_EQ((Records{"2 0 0", "4 0 0", "4 0 0", "3 0 0", "1 0 0"}), statusRecords(root, child.pid()));
    EXPECT_EQ("onInit true\n"
              "onRun waiting\n"
              "onRun returns\n"
              "runService returned true\n",
              child.Output.text());
    EXPECT_EQ("", afterPid(child.Error.text()));
    EXPECT_EQ("", root.read("eventlog.txt"));
}

// A service whose start goes on in onRun reads as starting until the run says the start is over,
// and one whose run fails before that never reads as running.
TEST(SDMserverServiceThreads, AStartThatGoesOnInTheRunReportsRunningOnlyOnceItIsOver) {
    {
        TestPlatformRoot root;
        NotifySocket systemd(root / "notify");
        ServerChild child(root, {"service", "runstarts"}, toldTo(systemd));
        ASSERT_TRUE(child.Output.waitFor("onRun starting\n"));
        // Long enough for a report sent after onInit to have come.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(systemd.hasMessage());
        EXPECT_EQ((Records{"2 0 0"}), statusRecords(root, child.pid()));
        root.write("go", "");
        ASSERT_TRUE(child.Output.waitFor("onRun waiting\n"));
        EXPECT_EQ("READY=1", systemd.receive());
        EXPECT_EQ((Records{"2 0 0", "4 0 0"}), statusRecords(root, child.pid()));
        child.signal(SIGTERM);
        EXPECT_EQ("STOPPING=1", systemd.receive());
        EXPECT_EQ(0u, child.waitForExit());
        EXPECT_EQ((Records{"2 0 0", "4 0 0", "3 0 0", "1 0 0"}), statusRecords(root, child.pid()));
    }
    TestPlatformRoot root;
    NotifySocket systemd(root / "notify");
    ServerChild child(root, {"service", "runfails"}, toldTo(systemd));
    EXPECT_EQ(1u, child.waitForExit());
    EXPECT_EQ((Records{"2 0 0", "1 1066 2147483904"}), statusRecords(root, child.pid()));
    EXPECT_EQ(0u, systemd.receive().find("STATUS=Service stopped with error 1066"));
    EXPECT_FALSE(systemd.hasMessage());
}

TEST(SDMserverServiceThreads, AManagerThatHasGoneDoesNotKeepTheServiceFromStopping) {
    // Told of the start, then gone, as a starter that has ended.
    TestPlatformRoot root;
    NotifySocket systemd(root / "notify");
    ServerChild child(root, {"service"}, toldTo(systemd));
    ASSERT_TRUE(child.Output.waitFor("onRun waiting\n"));
    EXPECT_EQ("READY=1", systemd.receive());
    ::unlink(systemd.Path.c_str());
    child.signal(SIGTERM);
    EXPECT_EQ(0u, child.waitForExit());
    EXPECT_EQ((Records{"2 0 0", "4 0 0", "3 0 0", "1 0 0"}), statusRecords(root, child.pid()));
    EXPECT_EQ("onInit true\n"
              "onRun waiting\n"
              "onRun returns\n"
              "runService returned true\n",
              child.Output.text());
}

TEST(SDMserverServiceThreads, StopSentAtOnceWaitsForTheServiceToStart) {
    TestPlatformRoot root;
    ServerChild child(root, {"service"}, AsService);
    // Most likely before the dispatcher even runs: the stop must not be lost.
    child.signal(SIGTERM);
    EXPECT_EQ(0u, child.waitForExit());
    EXPECT_EQ("onInit true\n"
              "onRun waiting\n"
              "onRun returns\n"
              "runService returned true\n",
              child.Output.text());
    const Records records = statusRecords(root, child.pid());
    ASSERT_FALSE(records.empty());
    EXPECT_EQ("2 0 0", records.front());
    EXPECT_EQ("1 0 0", records.back());
}

TEST(SDMserverServiceThreads, SlowShutdownIsWarnedAboutAndStillCompletes) {
    TestPlatformRoot root;
    NotifySocket systemd(root / "notify");
    ServerChild child(root, {"service", "slow"}, toldTo(systemd));
    ASSERT_TRUE(child.Output.waitFor("onRun waiting\n"));
    EXPECT_EQ("READY=1", systemd.receive());
    child.signal(SIGTERM);
    EXPECT_EQ("STOPPING=1", systemd.receive());
    // A second stop while the first is served is dropped once the service reports stopped.
    child.signal(SIGTERM);
    // The stop is reported after the 10-second wait, while onRun still works; the process
    // ends only once onRun has finished.
    EXPECT_EQ(0u, child.waitForExit());
    EXPECT_FALSE(systemd.hasMessage());
    EXPECT_EQ("onInit true\n"
              "onRun waiting\n"
              "Warning - timed out waiting for stop event.\n"
              "onRun finished its slow shutdown\n"
              "onRun returns\n"
              "runService returned true\n",
              child.Output.text());
    EXPECT_EQ((Records{"2 0 0", "4 0 0", "3 0 0", "1 0 0"}), statusRecords(root, child.pid()));
}

TEST(SDMserverServiceThreads, FailedStartOrRunEndsStoppedWithTheErrorLoggedAndReported) {
    struct Case {
        const char* Behaviour;
        Records States;
        const char* Output; // the host's log after the service's own lines
        const char* Event;  // the start of the event-log entry's text
        bool Abstract;      // the notification socket's name is in the abstract namespace
    };
    const Case cases[] = {
        {"failinit",
         {"2 0 0", "1 1066 2147483904"},
         "onInit true\nError Code: 0x80000100\nDescription: Failed  precondition:Behaviour != \"failinit\"\n",
         "Error Code: 0x80000100\\nDescription: Failed  precondition:Behaviour != \"failinit\"\\nLine: ",
         false},
        // Not a COLerror: reported with code 0 and the texts of its own.
        {"failrun",
         {"2 0 0", "4 0 0", "1 1066 0"},
         "onInit true\nonRun waiting\nUnhandled exception in service main.",
         "Unhandled exception in run server.\n",
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Behaviour);
        TestPlatformRoot root;
        NotifySocket systemd((test.Abstract ? "@" : "") + root / "notify");
        ServerChild child(root, {"service", test.Behaviour}, toldTo(systemd));

        // The failed start makes the process end with a non-zero exit code, through main.
        EXPECT_EQ(1u, child.waitForExit());
        EXPECT_EQ(test.States, statusRecords(root, child.pid()));
        EXPECT_EQ(0u, child.Output.text().find(test.Output)) << child.Output.text();
        EXPECT_EQ(0u, root.read("eventlog.txt").find(std::string("SDMtest\t1\t100\t") + test.Event))
            << root.read("eventlog.txt");
        EXPECT_EQ(0u, afterPid(child.Error.text())
                          .find("Service Error:\nError Code: 0x42A\n"
                                "Description: Trying to start service server in SDMserver::runService()"))
            << child.Error.text();

        std::string message = systemd.receive();
        if (message == "READY=1") {
            message = systemd.receive();
        }
        const std::string specific = test.States.back().substr(7);
        EXPECT_EQ("STATUS=Service stopped with error 1066 (service-specific error " + specific +
                      ")\nERRNO=1066",
                  message);
    }
}

} // namespace
