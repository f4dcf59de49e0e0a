// Tests of a service's processes known by the lock they hold: joining, the status that the lock
// decides when the state file cannot, the stop with its last resort, and the command lock.
#include "PLTserviceLock.h"
#include "PLTerror.h"
#include "PLTpipe.h"
#include "PLTprocess.h"
#include "PLTservice.h"
#include "PLTserviceStop.h"
#include "TestPlatformRoot.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Pids = std::vector<pid_t>;

Pids sorted(Pids pids) {
    std::sort(pids.begin(), pids.end());
    return pids;
}

// A service database below a temporary root.
class ServiceDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        Manager = PLTopenServiceManager(PLT_SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(0u, Manager) << PLTlastError();
    }
    void TearDown() override { EXPECT_TRUE(PLTcloseServiceHandle(Manager)); }

    // Installs the service and opens it with every right; 0 when that fails.
    PLTserviceHandle install(const char* name) {
        const PLTserviceHandle service = PLTcreateService(Manager, name, nullptr, PLT_SERVICE_ALL_ACCESS,
                                                          PLT_SERVICE_DEMAND_START, "/bin/false", nullptr);
        EXPECT_NE(0u, service) << PLTlastError();
        return service;
    }

    TestPlatformRoot Root;
    PLTserviceHandle Manager = 0;
};

// What a process of the service, forked for a test, does once it has joined.
struct Plan {
    bool IgnoresStop = false;       // SIGTERM ignored: a shutdown that hangs
    uint32_t Records = 0;           // the state it records for itself; 0: none
    std::vector<std::string> Child; // a program it starts through PLTprocess; none when empty
};

// A forked process that joined the service (or failed to, Error).
struct Member {
    uint32_t Error = 0;
    pid_t Pid = 0;
    pid_t Child = 0; // the one it started through PLTprocess; 0: none
    int Release = -1;
};

// Forks the service's processes. The test process is their subreaper, so that it reaps the children
// they started too, and whatever a test leaves running is killed and reaped at its end.
class PLTserviceLockThreads : public ServiceDatabase {
protected:
    void SetUp() override {
        ServiceDatabase::SetUp();
        ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
    }
    void TearDown() override {
        for (pid_t pid : Running) {
            ::kill(pid, SIGKILL);
        }
        for (pid_t pid : std::set<pid_t>(Running)) {
            reap(pid);
        }
        for (int descriptor : Releases) {
            ::close(descriptor);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        ServiceDatabase::TearDown();
    }

    // A process that joins the service and then carries out the plan, and keeps running until
    // released or signalled. The child keeps to calls that do not depend on another thread of this
    // process: it only joins, records and spawns.
    Member join(const std::string& name, const Plan& plan) {
        Member member;
        int report[2];
        int release[2];
        if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe " << errno;
            return member;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(report[0]);
            ::close(release[1]);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGTERM, plan.IgnoresStop ? SIG_IGN : SIG_DFL);
            Member answer;
            // Joining again is no second lock: the process holds it already.
            if (!PLTjoinService(name.c_str()) || !PLTjoinService(name.c_str()) ||
                (plan.Records != 0 && !PLTrecordServiceState(name.c_str(), plan.Records, 0, 0))) {
                answer.Error = PLTlastError();
            } else if (!plan.Child.empty()) {
                uint32_t input = 0;
                uint32_t output = 0;
                PLTstartupInformation startup;
                PLTprocessInformation started;
                if (!PLTcreatePipe(&input, &output)) {
                    answer.Error = PLTlastError();
                } else {
                    startup.StandardInput = input;
                    startup.StandardOutput = output;
                    startup.StandardError = output;
                    if (PLTcreateProcess(plan.Child, nullptr, nullptr, startup, &started)) {
                        answer.Child = static_cast<pid_t>(started.ProcessId);
                    } else {
                        answer.Error = PLTlastError();
                    }
                }
            }
            (void)!::write(report[1], &answer, sizeof answer);
            if (answer.Error != 0) {
                ::_exit(1);
            }
            char byte = 0;
            while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(release[0]);
        if (pid < 0) {
            ADD_FAILURE() << "fork " << errno;
            ::close(report[0]);
            ::close(release[1]);
            return member;
        }
        Running.insert(pid);
        pollfd ready = {report[0], POLLIN, 0};
        if (::poll(&ready, 1, 10000) != 1 || ::read(report[0], &member, sizeof member) != sizeof member) {
            ADD_FAILURE() << "no answer from the service's process";
        }
        ::close(report[0]);
        member.Pid = pid;
        member.Release = release[1];
        Releases.insert(release[1]);
        if (member.Child != 0) {
            Running.insert(member.Child);
        }
        return member;
    }

    // The error of a process that tries to join the service; 0 when it joined.
    uint32_t joinError(const std::string& name) {
        const Member member = join(name, Plan());
        if (member.Error == 0) {
            release(member);
        } else {
            reap(member.Pid);
        }
        return member.Error;
    }

    // Lets the process end on its own; its wait status.
    int release(const Member& member) {
        (void)!::write(member.Release, "x", 1);
        ::close(member.Release);
        Releases.erase(member.Release);
        return reap(member.Pid);
    }

    // The wait status of a process of this test once it has ended (one that a process of this
    // test started is reaped here once its parent has gone); -1 when it does not end in time.
    int reap(pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "process " << pid << " did not end";
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Running.erase(pid);
        return status;
    }

    // The process a file names once it has been written; 0 when it is not written in time.
    pid_t pidFromFile(const std::string& name) {
        for (int tries = 0; tries < 2000; ++tries) {
            const std::string text = Root.read(name);
            if (!text.empty() && text.back() == '\n') {
                const pid_t pid = static_cast<pid_t>(std::stol(text));
                Running.insert(pid);
                return pid;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << name << " not written";
        return 0;
    }

    std::set<pid_t> Running;
    std::set<int> Releases;
};

int killedBy(int status) { return status >= 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

// A process id that no process has any more.
pid_t endedProcess() {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    EXPECT_EQ(0, ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ));
    int status = 0;
    EXPECT_EQ(pid, ::waitpid(pid, &status, 0));
    return pid;
}

uint64_t startTimeOf(pid_t pid) {
    uint64_t startTime = 0;
    EXPECT_TRUE(PLTprocessStartTime(pid, startTime)) << pid;
    return startTime;
}

// Whether the process runs with no signal sent to it waiting: one that was sent a signal that
// ends it has either ended or still has the signal pending, whenever this looks.
bool runsUnsignalled(pid_t pid) {
    uint64_t startTime = 0;
    if (!PLTprocessStartTime(pid, startTime)) {
        return false;
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
            std::stoull(line.substr(7), nullptr, 16) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(PLTserviceLock, NamesOutsideTheStateDirectoryAreRefused) {
    TestPlatformRoot root;
    for (const char* name : {"", ".lock", "../escape", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(PLTjoinService(name));
        EXPECT_EQ(PLT_ERRNO_BASE | EINVAL, PLTlastError());
        const PLTserviceCommandLock lock(name, 0);
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(PLT_ERRNO_BASE | EINVAL, PLTlastError());
        EXPECT_FALSE(PLTserviceHasProcesses(name));
    }
    EXPECT_FALSE(PLTjoinService(nullptr));
    EXPECT_EQ(PLT_ERRNO_BASE | EINVAL, PLTlastError());
    EXPECT_EQ(-1, PLTserviceLockDescriptor());
    // A service that never ran here has no lock file yet.
    EXPECT_FALSE(PLTserviceHasProcesses("Host"));
    EXPECT_TRUE(PLTserviceProcesses("Host").empty());
}

TEST(PLTserviceLock, OneCommandAtATimeOnAService) {
    TestPlatformRoot root;
    auto first = std::make_unique<PLTserviceCommandLock>("Host", 0);
    ASSERT_TRUE(first->held()) << PLTlastError();
    {
        // flock is per open file: a second lock in the same process waits like any other.
        const PLTserviceCommandLock second("Host", 0);
        EXPECT_FALSE(second.held());
        EXPECT_EQ(PLT_ERRNO_BASE | EWOULDBLOCK, PLTlastError());
        const PLTserviceCommandLock other("Other", 0);
        EXPECT_TRUE(other.held()) << PLTlastError();
    }
    // A program that a command starts (the service itself) does not keep the command's lock. The
    // kernel lets posix_spawn return before the exec has closed the child's copy: a short wait.
    pid_t child = 0;
    char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("60"), nullptr};
    ASSERT_EQ(0, ::posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ));
    first.reset();
    const PLTserviceCommandLock next("Host", 5);
    EXPECT_TRUE(next.held()) << PLTlastError();
    ::kill(child, SIGKILL);
    int status = 0;
    EXPECT_EQ(child, ::waitpid(child, &status, 0));
}

TEST(PLTserviceLockCommandThreads, ASecondCommandWaitsForTheFirst) {
    TestPlatformRoot root;
    auto first = std::make_unique<PLTserviceCommandLock>("Host", 0);
    ASSERT_TRUE(first->held()) << PLTlastError();
    std::atomic<bool> done(false);
    bool held = false;
    std::thread second([&] {
        const PLTserviceCommandLock lock("Host", 30);
        held = lock.held();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done);
    first.reset();
    second.join();
    EXPECT_TRUE(held);
}

using PLTserviceLockStop = ServiceDatabase;

TEST_F(PLTserviceLockStop, AStopSaysWhatItFoundWhenNothingRuns) {
    PLTcloseServiceHandle(install("Host"));
    PLTserviceStopResult result = PLTserviceStopResult::Stopped;
    for (const char* name : {"Missing", "a/b"}) {
        SCOPED_TRACE(name);
        result = PLTserviceStopResult::Stopped;
        ASSERT_TRUE(PLTstopServiceAndWait(name, 1, result)) << PLTlastError();
        EXPECT_EQ(PLTserviceStopResult::NotInstalled, result);
    }

    const std::string dead = std::to_string(endedProcess()) + " 1 0 0\n";
    // Never ran; a record of a process that has ended; one nobody can read.
    for (const std::string& record :
         {std::string(), "4 " + dead, "2 " + dead, std::string("garbage here\n")}) {
        SCOPED_TRACE(record);
        if (!record.empty()) {
            Root.write("Host.state", record);
        }
        result = PLTserviceStopResult::Stopped;
        ASSERT_TRUE(PLTstopServiceAndWait("Host", 1, result)) << PLTlastError();
        EXPECT_EQ(PLTserviceStopResult::NotStarted, result);
    }
}

TEST_F(PLTserviceLockThreads, TheServiceIsHeldUntilItsLastProcessHasEnded) {
    Plan withChild;
    withChild.Child = {"/bin/sleep", "60"};
    const Member first = join("Host", withChild);
    ASSERT_EQ(0u, first.Error);
    ASSERT_NE(0, first.Child);
    EXPECT_TRUE(PLTserviceHasProcesses("Host"));
    // The child started through PLTprocess holds the lock too; the main process is the one whose
    // parent holds none.
    const Pids both = sorted({first.Pid, first.Child});
    EXPECT_EQ(both, PLTserviceProcesses("Host"));
    EXPECT_EQ(Pids{first.Pid}, PLTmainProcesses(both));
    EXPECT_EQ(PLT_ERRNO_BASE | EWOULDBLOCK, joinError("Host"));
    // Another service is another lock.
    EXPECT_FALSE(PLTserviceHasProcesses("Other"));
    EXPECT_EQ(0u, joinError("Other"));

    // The first process ends; the child that inherited the lock holds the service on.
    EXPECT_EQ(0, release(first));
    EXPECT_TRUE(PLTserviceHasProcesses("Host"));
    EXPECT_EQ(Pids{first.Child}, PLTserviceProcesses("Host"));
    EXPECT_EQ(Pids{first.Child}, PLTmainProcesses(PLTserviceProcesses("Host")));
    EXPECT_EQ(PLT_ERRNO_BASE | EWOULDBLOCK, joinError("Host"));

    ::kill(first.Child, SIGKILL);
    EXPECT_EQ(SIGKILL, killedBy(reap(first.Child)));
    EXPECT_FALSE(PLTserviceHasProcesses("Host"));
    EXPECT_TRUE(PLTserviceProcesses("Host").empty());
    const Member next = join("Host", Plan());
    ASSERT_EQ(0u, next.Error);
    EXPECT_EQ(Pids{next.Pid}, PLTserviceProcesses("Host"));
    EXPECT_EQ(0, release(next));
    EXPECT_FALSE(PLTserviceHasProcesses("Host"));
}

TEST_F(PLTserviceLockThreads, TheStateFileNeverStopsAServiceWhoseProcessesRun) {
    const PLTserviceHandle service = install("Host");
    ASSERT_NE(0u, service);
    const pid_t dead = endedProcess();
    // In a record: "{self}" is the service's process and its start, "{earlier}" its pid with
    // another start (a process that had the pid before), "{dead}" a process that has ended.
    struct Case {
        const char* What;
        const char* Record; // the state file; none when null
        uint32_t State;     // while a process of the service runs
    };
    const Case cases[] = {
        {"no state file", nullptr, PLT_SERVICE_RUNNING},
        {"a damaged state file", "garbage here\n", PLT_SERVICE_RUNNING},
        {"an empty state file", "", PLT_SERVICE_RUNNING},
        {"an ended process was starting", "2 {dead} 0 0\n", PLT_SERVICE_RUNNING},
        {"an ended process was running", "4 {dead} 0 0\n", PLT_SERVICE_RUNNING},
        // What an ended process recorded says nothing of a new one that has not reported yet.
        {"an ended process was stopping", "3 {dead} 0 0\n", PLT_SERVICE_RUNNING},
        {"an ended process had stopped (a clean stop's record)", "1 {dead} 0 0\n", PLT_SERVICE_RUNNING},
        {"the pid of an earlier process", "4 {earlier} 0 0\n", PLT_SERVICE_RUNNING},
        {"the process said it stopped and runs on", "1 {self} 0 0\n", PLT_SERVICE_STOP_PENDING},
    };
    auto write = [&](const Case& test, pid_t pid, uint64_t startTime) {
        ::unlink((Root / "Host.state").c_str());
        if (test.Record == nullptr) {
            return;
        }
        std::string record = test.Record;
        const std::pair<std::string, std::string> fields[] = {
            {"{self}", std::to_string(pid) + " " + std::to_string(startTime)},
            {"{earlier}", std::to_string(pid) + " " + std::to_string(startTime + 1)},
            {"{dead}", std::to_string(dead) + " 1"},
        };
        for (const auto& field : fields) {
            const size_t at = record.find(field.first);
            if (at != std::string::npos) {
                record.replace(at, field.first.size(), field.second);
            }
        }
        Root.write("Host.state", record);
    };
    auto expectStopped = [&](pid_t pid, uint64_t startTime) {
        for (const Case& test : cases) {
            SCOPED_TRACE(test.What);
            write(test, pid, startTime);
            PLTserviceStatus status;
            pid_t processId = 1;
            uint64_t processStart = 1;
            ASSERT_TRUE(PLTqueryServiceProcess(service, status, processId, processStart)) << PLTlastError();
            EXPECT_EQ(PLT_SERVICE_STOPPED, status.CurrentState);
            EXPECT_EQ(0, processId);
            EXPECT_FALSE(PLTcontrolService(service, PLT_SERVICE_CONTROL_STOP, status));
            EXPECT_EQ(PLT_ERROR_SERVICE_NOT_ACTIVE, PLTlastError());
        }
    };
    expectStopped(dead, 1); // no process of the service has ever run

    Plan withChild;
    withChild.Child = {"/bin/sleep", "60"};
    pid_t last = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.What);
        const Member member = join("Host", withChild);
        ASSERT_EQ(0u, member.Error);
        last = member.Pid;
        const uint64_t startTime = startTimeOf(member.Pid);
        write(test, member.Pid, startTime);

        PLTserviceStatus status;
        pid_t processId = 0;
        uint64_t processStart = 0;
        ASSERT_TRUE(PLTqueryServiceProcess(service, status, processId, processStart)) << PLTlastError();
        EXPECT_EQ(test.State, status.CurrentState);
        EXPECT_EQ(test.State == PLT_SERVICE_RUNNING ? 1u : 0u, status.ControlsAccepted);
        EXPECT_EQ(member.Pid, processId);
        EXPECT_EQ(startTime, processStart);

        // The stop reaches the main process only, as KillMode=mixed does.
        EXPECT_TRUE(PLTcontrolService(service, PLT_SERVICE_CONTROL_STOP, status)) << PLTlastError();
        EXPECT_EQ(test.State, status.CurrentState);
        EXPECT_EQ(SIGTERM, killedBy(reap(member.Pid)));
        EXPECT_TRUE(runsUnsignalled(member.Child));
        ::kill(member.Child, SIGKILL);
        reap(member.Child);
    }
    expectStopped(last, startTimeOf(::getpid())); // the lock file is left, unheld
    PLTcloseServiceHandle(service);
}

TEST_F(PLTserviceLockThreads, AStopEndsEveryProcessOfTheService) {
    PLTcloseServiceHandle(install("Host"));
    // The hung process's child leads a process group of its own, in which a process that closed
    // the lock runs too: only the group's kill reaches it. The same once the child itself has let
    // the lock go: only the kill of its parent's children's groups reaches the two.
    const std::string grandchildFile = Root / "grandchild.pid";
    const std::string group =
        "trap '' TERM; sleep 60 3>&- & echo $! > \"$1.new\" && mv \"$1.new\" \"$1\"; wait";
    const std::vector<std::string> holdingGroup = {"/bin/sh", "-c", group, "sh", grandchildFile};
    const std::vector<std::string> leftGroup = {"/bin/sh", "-c", "exec 3>&-; " + group, "sh", grandchildFile};
    struct Case {
        const char* What;
        uint32_t Records;
        bool IgnoresStop;
        const std::vector<std::string>* ChildGroup; // none when null
        int Seconds;                                // the stop's limit before the last resort
        int MainSignal;                             // what ended the main process; 0: either
    };
    const Case cases[] = {
        {"running, ends on the stop", PLT_SERVICE_RUNNING, false, nullptr, 60, SIGTERM},
        {"starting, ends on the stop", PLT_SERVICE_START_PENDING, false, nullptr, 60, SIGTERM},
        {"not recorded yet, ends on the stop", 0, false, nullptr, 60, SIGTERM},
        {"running, hung, with a child group", PLT_SERVICE_RUNNING, true, &holdingGroup, 1, SIGKILL},
        {"running, hung, with a child group off the lock", PLT_SERVICE_RUNNING, true, &leftGroup, 1, SIGKILL},
        {"starting, hung", PLT_SERVICE_START_PENDING, true, nullptr, 1, SIGKILL},
        // Asked to stop by another program, which gave up waiting.
        {"stopping already", PLT_SERVICE_STOP_PENDING, false, nullptr, 1, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.What);
        ::unlink((Root / "Host.state").c_str());
        ::unlink(grandchildFile.c_str());
        Plan plan;
        plan.IgnoresStop = test.IgnoresStop;
        plan.Records = test.Records;
        if (test.ChildGroup != nullptr) {
            plan.Child = *test.ChildGroup;
        }
        const Member member = join("Host", plan);
        ASSERT_EQ(0u, member.Error);
        const pid_t grandchild = test.ChildGroup != nullptr ? pidFromFile("grandchild.pid") : 0;

        PLTserviceStopResult result = PLTserviceStopResult::NotStarted;
        ASSERT_TRUE(PLTstopServiceAndWait("Host", test.Seconds, result)) << PLTlastError();
        EXPECT_EQ(PLTserviceStopResult::Stopped, result);
        EXPECT_FALSE(PLTserviceHasProcesses("Host"));
        const int mainSignal = killedBy(reap(member.Pid));
        EXPECT_EQ(test.MainSignal == 0 ? mainSignal : test.MainSignal, mainSignal);
        EXPECT_NE(0, mainSignal);
        if (test.ChildGroup != nullptr) {
            EXPECT_EQ(SIGKILL, killedBy(reap(member.Child)));
            EXPECT_EQ(SIGKILL, killedBy(reap(grandchild)));
        }
        EXPECT_EQ(-1, ::kill(member.Pid, 0));
        EXPECT_EQ(ESRCH, errno);

        // A second stop finds nothing to stop.
        result = PLTserviceStopResult::Stopped;
        ASSERT_TRUE(PLTstopServiceAndWait("Host", 1, result)) << PLTlastError();
        EXPECT_EQ(PLTserviceStopResult::NotStarted, result);
    }
}
