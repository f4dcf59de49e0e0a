// Tests of the service host in console mode: the test service as a child, stopped by Ctrl+C.
#include "SDMserverTestSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The test service in console mode with standard output and error one pipe, which the test reads
// until the run is under way and then fills and leaves, as a pager not scrolled or a stalled log
// collector does.
class UnreadConsoleChild {
public:
    UnreadConsoleChild(const TestPlatformRoot& root, const char* behaviour) {
        EXPECT_EQ(0, ::pipe2(Ends, O_CLOEXEC));
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            if (text.rfind("KOVA_SERVICE_NAME=", 0) != 0 && text.rfind("NOTIFY_SOCKET=", 0) != 0 &&
                text.rfind("KOVA_PLATFORM_ROOT=", 0) != 0) {
                variables.push_back(text);
            }
        }
        variables.push_back("KOVA_PLATFORM_ROOT=" + root.path());
        std::vector<char*> environment;
        for (std::string& variable : variables) {
            environment.push_back(&variable[0]);
        }
        environment.push_back(nullptr);
        std::string program = SDM_TEST_SERVER;
        std::string mode = "run";
        std::string how = behaviour;
        char* arguments[] = {&program[0], &mode[0], &how[0], nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, Ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, Ends[1], STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            sigaddset(&signals, signal);
        }
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        EXPECT_EQ(0,
                  ::posix_spawn(&Pid, program.c_str(), &actions, &attributes, arguments, environment.data()));
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    /// Kills a child that a failed test left running.
    ~UnreadConsoleChild() {
        if (Pid > 0) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
        ::close(Ends[0]);
        ::close(Ends[1]);
    }
    UnreadConsoleChild(const UnreadConsoleChild&) = delete;
    UnreadConsoleChild& operator=(const UnreadConsoleChild&) = delete;

    pid_t pid() const { return Pid; }

    /// Reads the pipe until the text has come; false when it did not come in time.
    bool readUntil(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        std::string got;
        while (got.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready = {Ends[0], POLLIN, 0};
            char buffer[4096];
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) {
                return false;
            }
            const ssize_t count = ::read(Ends[0], buffer, sizeof buffer);
            if (count <= 0) {
                return false;
            }
            got.append(buffer, static_cast<size_t>(count));
        }
        return true;
    }

    /// Writes until the pipe takes no byte more: in large pieces, then byte by byte, since a small
    /// write may still fit in the last page. Through an opening of its own that does not block,
    /// since the child shares the flags of the write end it was given.
    void fill() {
        const std::string path = "/proc/self/fd/" + std::to_string(Ends[1]);
        const int filler = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_NE(-1, filler);
        const std::string piece(65536, 'x');
        for (size_t size : {piece.size(), size_t(1)}) {
            while (::write(filler, piece.data(), size) > 0) {
            }
            EXPECT_EQ(EAGAIN, errno);
        }
        ::close(filler);
    }

    /// The child's exit code once it has ended, polled for up to the bound; -1 when it has not
    /// ended by then or did not exit by itself.
    int waitForExit(std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        do {
            int status = 0;
            const pid_t ended = ::waitpid(Pid, &status, WNOHANG);
            if (ended == Pid) {
                Pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (ended == -1 && errno != EINTR) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return -1;
    }

private:
    int Ends[2] = {-1, -1};
    pid_t Pid = 0;
};

TEST(SDMserverConsoleThreads, ASecondCtrlCEndsAHungStopWhenNobodyReadsTheConsole) {
    // Neither the Ctrl+C line on standard output nor the forced exit's line on standard error may
    // keep the signal thread waiting.
    TestPlatformRoot root;
    UnreadConsoleChild child(root, "hang");
    ASSERT_TRUE(child.readUntil("onRun waiting\n"));
    child.fill();
    ASSERT_EQ(0, ::kill(child.pid(), SIGINT));
    // Past the second within which it would be the same request. The Ctrl+C line cannot be read
    // to time it from, so the time runs from the signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(0, ::kill(child.pid(), SIGINT));
    EXPECT_EQ(130, child.waitForExit(std::chrono::seconds(20)));
}

} // namespace
