// Tests of the service host in console mode: the test service as a child, stopped by Ctrl+C.
#include "SDMserverTestSupport.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace SDMserverTest;

namespace {

const std::string Running = "Running service as commandline application. (ctrl+C to exit)\n";

const std::string Stopped = Running + "onInit false\n"
                                      "onRun waiting\n"
                                      "Ctrl+C detected, sending stop signal.\n"
                                      "onRun returns\n"
                                      "Exiting server.\n";

TEST(SDMserverConsoleThreads, CtrlCSigtermOrAHangUpStopsTheRunAndTheTextsComeInOrder) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TestPlatformRoot root;
        ServerChild child(root, {"run"});
        ASSERT_TRUE(child.Output.waitFor("onRun waiting\n"));
        child.signal(signal);
        EXPECT_EQ(0u, child.waitForExit());
        EXPECT_EQ(Stopped, child.Output.text());
        EXPECT_EQ("", afterPid(child.Error.text()));
        // Console mode reports no status.
        EXPECT_EQ("", root.read("SDMtest.status.log"));
    }
}

TEST(SDMserverConsoleThreads, TheRunningLineReachesAPipeBeforeTheStartEnds) {
    // A supervisor reading the output through a pipe sees the run begin while the start takes
    // its time.
    TestPlatformRoot root;
    ServerChild child(root, {"run", "quietinit"});
    EXPECT_TRUE(child.Output.waitFor(Running));
    child.signal(SIGINT);
    child.waitForExit();
}

TEST(SDMserverConsoleThreads, OneStopSignalledTwiceAtOnceIsOneCleanStop) {
    // As GNU timeout signals the process and then its group, or a shell that loses its terminal
    // passes the hang-up on after the kernel sent it.
    const std::pair<int, int> pairs[] = {
        {SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGHUP, SIGHUP}, {SIGTERM, SIGINT}, {SIGHUP, SIGTERM}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::to_string(pair.first) + " " + std::to_string(pair.second));
        TestPlatformRoot root;
        ServerChild child(root, {"run", "linger"});
        ASSERT_TRUE(child.Output.waitFor("onRun waiting\n"));
        child.signal(pair.first);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        child.signal(pair.second);
        EXPECT_EQ(0u, child.waitForExit());
        EXPECT_EQ(Stopped, child.Output.text());
    }
}

TEST(SDMserverConsoleThreads, AHangUpDoesNotStopARunStartedWithItIgnored) {
    // nohup: the run is meant to outlive its terminal.
    TestPlatformRoot root;
    ServerChild child(root, {"run"}, {}, "/usr/bin/nohup");
    ASSERT_TRUE(child.Output.waitFor("onRun waiting\n"));
    child.signal(SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(std::string::npos, child.Output.text().find("Ctrl+C detected"));
    // Still the first request, not a repeat that forces the exit.
    child.signal(SIGTERM);
    EXPECT_EQ(0u, child.waitForExit());
    EXPECT_EQ(Stopped, child.Output.text());
}

// Asks the running child to stop with Ctrl+C, then sends the signal 1.5 s later: past the second
// within which it would be the same request.
void ctrlCThenLater(ServerChild& child, int signal) {
    ASSERT_TRUE(child.Output.waitFor("onRun waiting\n"));
    child.signal(SIGINT);
    ASSERT_TRUE(child.Output.waitFor("Ctrl+C detected, sending stop signal.\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    child.signal(signal);
}

TEST(SDMserverConsoleThreads, ASecondCtrlCOrSigtermASecondLaterEndsAHungShutdownAtOnceAndSaysSo) {
    for (int second : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(second);
        TestPlatformRoot root;
        ServerChild child(root, {"run", "hang"});
        ctrlCThenLater(child, second);
        // The signal is blocked in the child, so 130 is the exit code it chose, not the signal's mark.
        EXPECT_EQ(130u, child.waitForExit());
        EXPECT_EQ(std::string::npos, child.Output.text().find("Exiting server."));
        EXPECT_EQ("The stop was cut short: the process ends now.\n", afterPid(child.Error.text()));
    }
}

TEST(SDMserverConsoleThreads, AHangUpDuringAStopNeverForcesTheExit) {
    // The terminal closed a while after its Ctrl+C: the stop goes on to its end.
    {
        TestPlatformRoot root;
        ServerChild child(root, {"run", "long"});
        ctrlCThenLater(child, SIGHUP);
        EXPECT_EQ(0u, child.waitForExit());
        EXPECT_EQ(Stopped, child.Output.text());
        EXPECT_EQ("", afterPid(child.Error.text()));
    }
    // Nor does it when the stop hangs: only a Ctrl+C or SIGTERM ends that.
    TestPlatformRoot root;
    ServerChild child(root, {"run", "hang"});
    ctrlCThenLater(child, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(child.ended());
    child.signal(SIGTERM);
    EXPECT_EQ(130u, child.waitForExit());
}

TEST(SDMserverConsoleThreads, FailuresOfOnInitAndOnRunAreAnnouncedAndPassedOn) {
    struct Case {
        const char* Behaviour;
        const char* Output;
        const char* Error; // how main reports what runAsProcess threw on
    };
    const Case cases[] = {
        {"failinit", "onInit false\nException thrown in onInit - server not starting.\n",
         "Service Error:\nError Code: 0x80000100\nDescription: Failed  precondition:Behaviour != "
         "\"failinit\"\n"},
        // Not a COLerror: passed on just the same.
        {"failrun", "onInit false\nonRun waiting\nException thrown in onRun - server exiting.\n",
         "Service: Unhandled exception in main.\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Behaviour);
        TestPlatformRoot root;
        ServerChild child(root, {"run", test.Behaviour});
        EXPECT_EQ(1u, child.waitForExit());
        EXPECT_EQ(Running + test.Output, child.Output.text());
        EXPECT_EQ(0u, afterPid(child.Error.text()).find(test.Error)) << child.Error.text();
    }
}

} // namespace
