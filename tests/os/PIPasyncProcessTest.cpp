// Tests of PIPasyncProcess: real children (the small test program, never a shell) with their
// input, output, exit codes, time-outs and ends.
#include "PIPasyncProcess.h"
#include "PIPenvironment.h"

#include "COLerror.h"
#include "COLsink.h"
#include "COLstring.h"
#include "COLvector.h"

#include "TestWatchedSink.h"
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>

#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string Child = PIP_TEST_CHILD;

// The command line that runs the test program with these arguments.
COLstring childLine(const std::string& arguments) {
    return COLstring(("\"" + Child + "\" " + arguments).c_str());
}

std::string text(const COLstring& string) { return std::string(string.c_str(), string.size()); }

// A process object that reports its ends and errors to the test.
class ReportingProcess : public PIPasyncProcess {
public:
    using PIPasyncProcess::PIPasyncProcess;

    void onExit(uint32_t exitCode, const PIPprocessTimes& times) override {
        std::lock_guard<std::mutex> lock(Mutex);
        ExitCodes.push_back(exitCode);
        Times = times;
        Changed.notify_all();
    }
    void onError(const COLerror& error) override {
        PIPasyncProcess::onError(error);
        std::lock_guard<std::mutex> lock(Mutex);
        Errors.push_back(error.Description());
        ErrorCodes.push_back(error.Code());
        Changed.notify_all();
    }
    // Waits (generously) until count ends or errors have been reported.
    bool waitForReports(size_t count) {
        std::unique_lock<std::mutex> lock(Mutex);
        return Changed.wait_for(lock, std::chrono::seconds(60),
                                [&] { return ExitCodes.size() + Errors.size() >= count; });
    }

    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<uint32_t> ExitCodes;
    PIPprocessTimes Times;
    std::vector<std::string> Errors;
    std::vector<uint32_t> ErrorCodes;
};

// Runs the process and returns the error it throws; fails the test when it throws none.
COLerror runError(PIPasyncProcess& process, uint32_t timeOut) {
    try {
        process.run(timeOut);
    } catch (const COLerror& error) {
        return error;
    }
    ADD_FAILURE() << "run threw no error";
    return COLerror("", 0);
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

TEST(PIPasyncProcessThreads, CombinedSinkGetsBothStreamsInOrder) {
    COLstring output;
    PIPasyncProcess process(nullptr, nullptr, &output);
    process.setCommandLine(childLine("interleave"));
    EXPECT_EQ(process.run(0), 0u);
    EXPECT_EQ(text(output), "out 1\nerr 1\nout 2\nerr 2\nout 3\nerr 3\nout 4\nerr 4\nout 5\nerr 5\n");
}

TEST(PIPasyncProcessThreads, SeparateSinksGetTheirOwnStream) {
    COLstring output;
    COLstring error;
    PIPasyncProcess process(&output, &error);
    process.setCommandLine(childLine("interleave"));
    EXPECT_EQ(process.run(0), 0u);
    EXPECT_EQ(text(output), "out 1\nout 2\nout 3\nout 4\nout 5\n");
    EXPECT_EQ(text(error), "err 1\nerr 2\nerr 3\nerr 4\nerr 5\n");

    // Without sinks the output is read and dropped, and the child still ends.
    PIPasyncProcess quiet;
    quiet.setCommandLine(childLine("interleave"));
    EXPECT_EQ(quiet.run(0), 0u);
}

TEST(PIPasyncProcessThreads, InputIsFedAndEndedAndTheObjectRunsAgain) {
    COLstring output;
    PIPasyncProcess process(nullptr, nullptr, &output);
    process.setCommandLine(childLine("echo"));
    process.clearInput();
    process.write("hello\n", 6);
    process.write("", 0);
    process.write("world", 5);
    process.onEndStream();
    EXPECT_EQ(process.run(0), 0u);
    EXPECT_EQ(text(output), "hello\nworld<end>");

    // A second run with more input than a pipe or the queue holds at once.
    std::string big;
    for (int i = 0; big.size() < 300000; ++i) {
        big += std::to_string(i) + ",";
    }
    output.clear();
    process.clearInput();
    process.write(big.data(), static_cast<uint32_t>(big.size()));
    process.onEndStream();
    EXPECT_EQ(process.run(0), 0u);
    EXPECT_EQ(text(output), big + "<end>");

    // Cleared input: the child sees an empty, ended input.
    output.clear();
    process.clearInput();
    process.write("dropped", 7);
    process.clearInput();
    process.onEndStream();
    EXPECT_EQ(process.run(0), 0u);
    EXPECT_EQ(text(output), "<end>");
}

TEST(PIPasyncProcessThreads, ReturnsTheExitCode) {
    PIPasyncProcess process;
    EXPECT_EQ(process.exitCode(), 0xFFFFFFFFu);
    for (uint32_t code : {0u, 1u, 42u, 255u}) {
        process.setCommandLine(childLine("exit " + std::to_string(code)));
        EXPECT_EQ(process.run(0), code);
        EXPECT_EQ(process.exitCode(), code);
        EXPECT_FALSE(process.isRunning());
    }
    // Input that is never ended does not keep a child that does not read it.
    process.setCommandLine(childLine("exit 3"));
    process.clearInput();
    EXPECT_EQ(process.run(0), 3u);
}

TEST(PIPasyncProcessThreads, MissingProgramCannotStartAndTheObjectStaysUsable) {
    PIPasyncProcess process;
    const char* lines[] = {"no-such-program-for-kova x y", "/no/such/dir/program x y"};
    for (const char* line : lines) {
        process.setCommandLine(line);
        const COLerror error = runError(process, 0);
        const std::string description = error.Description();
        EXPECT_TRUE(startsWith(description, std::string("Could not start process") + line)) << description;
        EXPECT_NE(description.find("The system cannot find the file specified.\r\n"), std::string::npos)
            << description;
        EXPECT_EQ(error.Code(), 2u);
        EXPECT_FALSE(process.isRunning());
        EXPECT_EQ(process.exitCode(), 0xFFFFFFFFu);
    }
    // A directory that is not there keeps the child from starting too.
    process.setCommandLine(childLine("exit 0"));
    process.setWorkingDirectory("/no/such/directory");
    EXPECT_EQ(runError(process, 0).Code(), 2u);

    process.setWorkingDirectory("");
    EXPECT_EQ(process.run(0), 0u);
}

TEST(PIPasyncProcessThreads, SilentChildIsStoppedSoftly) {
    COLstring output;
    PIPasyncProcess process(nullptr, nullptr, &output);
    process.setCommandLine(childLine("silent"));
    const COLerror error = runError(process, 1);
    EXPECT_STREQ(error.Description(), "Had to do a soft termination of the child process");
    EXPECT_EQ(error.Code(), 128u);
    EXPECT_EQ(text(output), "ready\n");
    // It ended on the polite stop itself, not on the kill.
    EXPECT_EQ(process.exitCode(), 128u + SIGTERM);

    // The recorded error goes with the next run.
    process.setCommandLine(childLine("exit 5"));
    EXPECT_EQ(process.run(60), 5u);
}

TEST(PIPasyncProcessThreads, ChildThatIgnoresTheStopIsKilled) {
    COLstring output;
    PIPasyncProcess process(nullptr, nullptr, &output);
    process.setCommandLine(childLine("ignore-term"));
    const COLerror error = runError(process, 1);
    EXPECT_STREQ(error.Description(), "Had to do a hard kill of the child process");
    EXPECT_EQ(error.Code(), 127u);
    EXPECT_EQ(process.exitCode(), 127u);
    EXPECT_EQ(text(output), "ready\n");
}

TEST(PIPasyncProcessThreads, ChildThatClosesItsOutputMustStillEndInTime) {
    // After its output closes, a child has what is left of the silence to end, then is stopped
    // as a silent child is.
    struct Case {
        const char* Arguments;
        uint32_t TimeOut;
        const char* Error; ///< empty: run returns the exit code
        uint32_t ErrorCode;
        uint32_t ExitCode;
    } cases[] = {
        {"close-then-wait 30", 1, "Had to do a soft termination of the child process", 128, 128 + SIGTERM},
        {"close-then-wait 30 ignore-term", 1, "Had to do a hard kill of the child process", 127, 127},
        {"close-then-wait 1", 4, "", 0, 0},
        {"close-then-wait 1", 0, "", 0, 0}, // no time-out at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Arguments) + ", time-out " + std::to_string(c.TimeOut));
        COLstring output;
        PIPasyncProcess process(nullptr, nullptr, &output);
        process.setCommandLine(childLine(c.Arguments));
        if (*c.Error) {
            const COLerror error = runError(process, c.TimeOut);
            EXPECT_STREQ(error.Description(), c.Error);
            EXPECT_EQ(error.Code(), c.ErrorCode);
        } else {
            EXPECT_EQ(process.run(c.TimeOut), c.ExitCode);
        }
        EXPECT_EQ(process.exitCode(), c.ExitCode);
        EXPECT_EQ(text(output), "ready\n");
    }
}

TEST(PIPasyncProcessThreads, OnlyTheStandardDescriptorsReachTheChild) {
    // Left open without close-on-exec on purpose: it still must not reach the child.
    const int stray = open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    COLstring output;
    PIPasyncProcess process(nullptr, nullptr, &output);
    process.setCommandLine(childLine("fds"));
    EXPECT_EQ(process.run(0), 0u);
    close(stray);
    EXPECT_EQ(text(output), "0\n1\n2\n");
}

TEST(PIPasyncProcessThreads, ChildStartsWithDefaultSignalsInAGroupOfItsOwn) {
    // The caller ignores and blocks SIGTERM; the child must get neither.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved;
    sigaction(SIGTERM, &ignore, &saved);
    sigset_t blocked;
    sigset_t savedMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &savedMask);

    COLstring output;
    PIPasyncProcess process(nullptr, nullptr, &output);
    process.setCommandLine(childLine("signals"));
    EXPECT_EQ(process.run(0), 0u);

    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    sigaction(SIGTERM, &saved, nullptr);
    EXPECT_EQ(text(output), "default unblocked leader\n");
}

TEST(PIPasyncProcessThreads, ArgumentsReachTheChildExactly) {
    COLstring output;
    PIPasyncProcess process(nullptr, nullptr, &output);

    // From a command line, split by the runtime's rules.
    process.setCommandLine(childLine("args plain \"two words\" q\\\"uote \"\" back\\slash $HOME;*"));
    EXPECT_EQ(process.run(0), 0u);
    EXPECT_EQ(text(output), "[plain]\n[two words]\n[q\"uote]\n[]\n[back\\slash]\n[$HOME;*]\n");

    // From a program and an argument list: nothing to quote.
    COLvector<COLstring> arguments;
    for (const char* argument : {"args", "a b", "q\"x", "", "end\\", "\\\"", "\t"}) {
        arguments.push_back(argument);
    }
    output.clear();
    process.setCommand(Child.c_str(), arguments);
    EXPECT_EQ(process.run(0), 0u);
    EXPECT_EQ(text(output), "[a b]\n[q\"x]\n[]\n[end\\]\n[\\\"]\n[\t]\n");

    // The command line in an error is built from the list.
    arguments.clear();
    arguments.push_back("a b");
    process.setCommand("/no/such/program", arguments);
    EXPECT_TRUE(
        startsWith(runError(process, 0).Description(), "Could not start process/no/such/program \"a b\""));
}

TEST(PIPasyncProcessThreads, ProgramIsFoundAlongPathAndRunsInItsDirectory) {
    const std::string directory = Child.substr(0, Child.rfind('/'));
    const std::string name = Child.substr(Child.rfind('/') + 1);
    const char* saved = getenv("PATH");
    const std::string oldPath = saved ? saved : "";
    setenv("PATH", ("/no/such/dir:" + directory + ":" + oldPath).c_str(), 1);

    COLstring output;
    PIPasyncProcess process(nullptr, nullptr, &output);
    process.setCommandLine((name + " pwd").c_str());
    process.setWorkingDirectory("/");
    const uint32_t exitCode = process.run(0);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(text(output), "/\n");
}

TEST(PIPasyncProcessThreads, AttachedEnvironmentReplacesTheCallers) {
    COLstring output;
    PIPasyncProcess process(nullptr, nullptr, &output);
    process.setCommandLine(childLine("env"));
    PIPenvironment* environment = new PIPenvironment;
    environment->set("KOVA_B", "2");
    environment->set("KOVA_A", "one value");
    process.setEnvironment(environment, true);
    EXPECT_EQ(process.run(0), 0u);
    EXPECT_EQ(text(output), "KOVA_A=one value\nKOVA_B=2\n");

    // Without one, the child inherits the caller's environment.
    setenv("KOVA_PIP_TEST", "inherited", 1);
    process.setEnvironment(nullptr, false);
    output.clear();
    EXPECT_EQ(process.run(0), 0u);
    unsetenv("KOVA_PIP_TEST");
    EXPECT_NE(text(output).find("KOVA_PIP_TEST=inherited\n"), std::string::npos);
}

TEST(PIPasyncProcessThreads, BackgroundStartRunsAndReportsTheEnd) {
    WatchedSink output;
    ReportingProcess process(nullptr, nullptr, &output);
    process.setCommandLine(childLine("echo"));
    process.clearInput();
    process.start(0);
    process.write("ping", 4);
    ASSERT_TRUE(output.waitFor("ping"));
    EXPECT_TRUE(process.isRunning());

    // A second start while the child runs is refused, and the child goes on.
    try {
        process.start(0);
        FAIL() << "no error";
    } catch (const COLerror& error) {
        EXPECT_STREQ(error.Description(), "Process is being terminated");
        EXPECT_EQ(error.Code(), 0x80000100u);
    }
    EXPECT_THROW(process.run(0), COLerror);

    // Ending the stream now reaches the running child's writer.
    process.write("pong", 4);
    process.onEndStream();
    ASSERT_TRUE(process.waitForReports(1));
    EXPECT_EQ(process.ExitCodes, std::vector<uint32_t>{0});
    EXPECT_TRUE(process.Errors.empty());
    EXPECT_GE(process.Times.ElapsedTime, 0.0);
    EXPECT_GE(process.Times.UserTime, 0.0);
    EXPECT_GE(process.Times.KernelTime, 0.0);
    EXPECT_EQ(output.text(), "pingpong<end>");

    // Idle again: another background run can follow at once.
    process.setCommandLine(childLine("exit 7"));
    process.start(0);
    ASSERT_TRUE(process.waitForReports(2));
    EXPECT_EQ(process.ExitCodes, (std::vector<uint32_t>{0, 7}));
}

TEST(PIPasyncProcessThreads, FailedBackgroundStartReportsAndLeavesTheObjectIdle) {
    ReportingProcess process;
    process.setCommandLine("no-such-program-for-kova");
    process.start(0);
    ASSERT_TRUE(process.waitForReports(1));
    ASSERT_EQ(process.Errors.size(), 1u);
    EXPECT_TRUE(startsWith(process.Errors[0], "Could not start processno-such-program-for-kova"));
    EXPECT_EQ(process.ErrorCodes[0], 2u);

    // The object can start again (once the failed run has left its thread).
    process.setCommandLine(childLine("exit 0"));
    process.start(0);
    ASSERT_TRUE(process.waitForReports(2));
    EXPECT_EQ(process.ExitCodes, std::vector<uint32_t>{0});
}

TEST(PIPasyncProcessThreads, TerminateAndKillStopARunningChild) {
    {
        WatchedSink output;
        ReportingProcess process(nullptr, nullptr, &output);
        process.setCommandLine(childLine("silent"));
        process.terminate(); // idle: nothing to do
        process.kill();
        process.start(0);
        ASSERT_TRUE(output.waitFor("ready"));
        process.terminate();
        ASSERT_TRUE(process.waitForReports(1));
        EXPECT_EQ(process.ExitCodes, std::vector<uint32_t>{128u + SIGTERM});
    }
    {
        WatchedSink output;
        ReportingProcess process(nullptr, nullptr, &output);
        process.setCommandLine(childLine("ignore-term"));
        process.start(0);
        ASSERT_TRUE(output.waitFor("ready"));
        process.terminate();
        process.terminate(); // already being stopped: nothing more
        process.kill();
        ASSERT_TRUE(process.waitForReports(1));
        EXPECT_EQ(process.ExitCodes, std::vector<uint32_t>{127});
    }
}

// True once the process is gone: reaped here (it was handed to us) or by its own parent.
bool hasEnded(pid_t pid, int* status) {
    const pid_t got = waitpid(pid, status, WNOHANG);
    if (got == pid) {
        return true;
    }
    return got < 0 && errno == ECHILD && ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool waitUntilEnded(pid_t pid, int* status) {
    *status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (hasEnded(pid, status)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(PIPasyncProcessThreads, DestroyingTheObjectKillsItsChild) {
    WatchedSink output;
    auto* process = new PIPasyncProcess(nullptr, nullptr, &output);
    process->setCommandLine(childLine("sleeper"));
    process->start(0);
    ASSERT_TRUE(output.waitFor("\n"));
    const pid_t sleeper = static_cast<pid_t>(std::stol(output.text()));
    delete process;
    int status;
    EXPECT_TRUE(waitUntilEnded(sleeper, &status));
}

TEST(PIPasyncProcessThreads, ChildStillRunningWhenTheProgramEndsIsKilled) {
    // The test program's child starts a sleeper and ends; the sleeper is then handed to us.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    COLstring output;
    PIPasyncProcess process(nullptr, nullptr, &output);
    process.setCommandLine(childLine("orphan \"" + Child + "\""));
    process.run(0);
    const std::string line = text(output);
    ASSERT_FALSE(line.empty());
    const pid_t sleeper = static_cast<pid_t>(std::stol(line));
    ASSERT_GT(sleeper, 0);
    int status;
    const bool ended = waitUntilEnded(sleeper, &status);
    if (!ended) {
        ::kill(sleeper, SIGKILL);
    }
    EXPECT_TRUE(ended);
    if (status != -1) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
}

} // namespace
