// Tests of the service database: units, wants links, run states and controls.
#include "PLTservice.h"
#include "PLTcommandLine.h"
#include "PLTerror.h"
#include "PLTlibrary.h"
#include "PLTserviceUnit.h"
#include "TestPlatformRoot.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Exercises the service database against a temporary root: a test makes a call, then compares the
// unit file, the wants link, the state file or the status log that the call left behind. The
// fixture opens one manager handle before each test and closes it afterwards, and services are
// reached through handles obtained from it. Run states are set up by recording them or by writing
// the state file by hand, with live, ended and forked processes behind the pids. Steps within a
// test build on each other, so their order matters. The PLTserviceUnit tests need no database and
// check command-line splitting and escaping from tables.
extern char** environ;

namespace {

using Words = std::vector<std::string>;

// A database below a temporary root, opened with every right.
class PLTserviceFixture : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests may use Manager
    // without checking it. TearDown still runs in that case.
    void SetUp() override {
        Manager = PLTopenServiceManager(PLT_SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(0u, Manager) << PLTlastError();
    }
    // Closing a handle twice returns false, so a test that closed Manager itself would be reported
    // here.
    void TearDown() override { EXPECT_TRUE(PLTcloseServiceHandle(Manager)); }

    // The caller owns the returned handle and closes it. A failure is recorded without ending the
    // test, and 0 is returned. Dependencies are names that each end in a NUL, with an empty name
    // closing the list; a literal such as "First\0" gets that last NUL from the compiler.
    PLTserviceHandle create(const char* name, uint32_t startType, const char* commandLine = "/usr/bin/kova",
                            const char* dependencies = nullptr) {
        const PLTserviceHandle service = PLTcreateService(Manager, name, nullptr, PLT_SERVICE_ALL_ACCESS,
                                                          startType, commandLine, dependencies);
        EXPECT_NE(0u, service) << PLTlastError();
        return service;
    }
    // Takes the service's name without the suffix. The tests count on an empty string when the
    // unit does not exist.
    std::string unit(const std::string& name) const {
        return Root.read("systemd/system/" + name + ".service");
    }
    // Reads the link itself instead of following it, so a link whose unit is gone would still be
    // seen. An empty string means that there is no link or that it cannot be read. The string is
    // built from the returned length because readlink writes no closing NUL.
    std::string wantsLink(const std::string& name) const {
        char target[PATH_MAX];
        const std::string link = Root.unitDirectory() + "/multi-user.target.wants/" + name + ".service";
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
        return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
    }
    PLTserviceStatus status(PLTserviceHandle service) {
        PLTserviceStatus result;
        EXPECT_TRUE(PLTqueryServiceStatus(service, result)) << PLTlastError();
        return result;
    }

    // As a member it exists before SetUp opens the manager and is destroyed only after TearDown
    // has closed it.
    TestPlatformRoot Root;
    PLTserviceHandle Manager = 0;
};

// The program needs a full path, since posix_spawn does not search PATH. A null argument simply
// ends argv one place earlier. The caller must wait for the process: until then an ended child
// remains a zombie and keeps its pid.
pid_t spawn(const char* program, const char* argument) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    EXPECT_EQ(0, ::posix_spawn(&pid, program, nullptr, nullptr, argv, environ));
    return pid;
}

} // namespace

TEST_F(PLTserviceFixture, CreatingWritesAUnitThatSystemdRuns) {
    // The values are chosen for what systemd would otherwise interpret: "100%" must be written as
    // "100%%" and "$5" as "$$5". "Dep1" has no unit suffix and gets ".service", while
    // "network-online.target" keeps its own.
    const PLTserviceHandle service =
        PLTcreateService(Manager, "KOVA", "KOVA Bridge 100%", PLT_SERVICE_ALL_ACCESS, PLT_SERVICE_AUTO_START,
                         "\"/opt/my dir/KOVA\" --cost $5", "Dep1\0network-online.target\0");
    ASSERT_NE(0u, service) << PLTlastError();
    // Comparing the whole text also fixes the order of the lines, which later tests rely on when
    // they search for neighbouring lines. The dependencies appear twice because Requires= alone
    // does not make systemd wait for them; After= gives the order.
    EXPECT_EQ("[Unit]\n"
              "X-StartType=auto\n"
              "X-DisplayName=KOVA Bridge 100%%\n"
              "Requires=Dep1.service network-online.target\n"
              "After=Dep1.service network-online.target\n"
              "\n"
              "[Service]\n"
              "Type=notify\n"
              "ExecStart=\"/opt/my dir/KOVA\" --cost \"$$5\"\n"
              "Environment=KOVA_SERVICE_NAME=KOVA\n"
              "KillMode=mixed\n"
              "TimeoutStopSec=300\n"
              "\n"
              "[Install]\n"
              "WantedBy=multi-user.target\n",
              unit("KOVA"));
    // What `systemctl enable` would have made.
    EXPECT_EQ(Root.unitDirectory() + "/KOVA.service", wantsLink("KOVA"));
    EXPECT_TRUE(PLTcloseServiceHandle(service));
}

TEST_F(PLTserviceFixture, StartTypeDecidesTheWantsLink) {
    const PLTserviceHandle service = create("OnDemand", PLT_SERVICE_DEMAND_START);
    EXPECT_EQ("", wantsLink("OnDemand"));
    EXPECT_NE(std::string::npos, unit("OnDemand").find("X-StartType=demand\n"));
    // Only the start type is given; the link has to appear as a side effect of rewriting the unit.
    ASSERT_TRUE(PLTchangeServiceConfig(service, PLT_SERVICE_AUTO_START, nullptr, nullptr, nullptr));
    EXPECT_NE("", wantsLink("OnDemand"));
    ASSERT_TRUE(PLTchangeServiceConfig(service, PLT_SERVICE_DISABLED, nullptr, nullptr, nullptr));
    EXPECT_EQ("", wantsLink("OnDemand"));
    EXPECT_NE(std::string::npos, unit("OnDemand").find("X-StartType=disabled\n"));
    // 0 is not accepted as a start type, and it is not a way to say "leave it alone" either: that
    // is PLT_SERVICE_NO_CHANGE.
    EXPECT_FALSE(PLTchangeServiceConfig(service, 0, nullptr, nullptr, nullptr));
    PLTcloseServiceHandle(service);
}

TEST_F(PLTserviceFixture, NamesAreCheckedAndExistenceReported) {
    PLTcloseServiceHandle(create("KOVA", PLT_SERVICE_AUTO_START));
    // The handle of the first KOVA is closed already, so it is the installed unit that makes the
    // name taken, not an open handle.
    EXPECT_EQ(0u, PLTcreateService(Manager, "KOVA", nullptr, PLT_SERVICE_ALL_ACCESS, PLT_SERVICE_AUTO_START,
                                   "/x", nullptr));
    EXPECT_EQ(PLT_ERROR_SERVICE_EXISTS, PLTlastError());
    EXPECT_EQ(0u, PLTopenService(Manager, "Missing", PLT_SERVICE_QUERY_CONFIG));
    EXPECT_EQ(PLT_ERROR_SERVICE_DOES_NOT_EXIST, PLTlastError());
    // Names end up in file names and in other units' Requires=.
    for (const char* name :
         {"", "a/b", "../etc", ".hidden", "two words", "new\nline", "tmpl@x", "back\\slash"}) {
        // A space would split a Requires= list in two, a slash or ".." would lead to another
        // directory, and "@" marks a template instance to systemd. Each name must be refused with
        // EINVAL.
        EXPECT_EQ(0u, PLTcreateService(Manager, name, nullptr, PLT_SERVICE_ALL_ACCESS, PLT_SERVICE_AUTO_START,
                                       "/x", nullptr))
            << name;
        EXPECT_EQ(PLT_ERRNO_BASE | EINVAL, PLTlastError()) << name;
    }
    // The first dependency is valid and the second contains a space. One bad entry refuses the
    // whole creation, and the empty unit text below shows that nothing was written before the
    // check.
    EXPECT_EQ(0u, PLTcreateService(Manager, "Dependent", nullptr, PLT_SERVICE_ALL_ACCESS,
                                   PLT_SERVICE_AUTO_START, "/x", "ok\0not ok\0"));
    EXPECT_EQ(PLT_ERRNO_BASE | EINVAL, PLTlastError());
    EXPECT_EQ("", unit("Dependent"));
}

TEST_F(PLTserviceFixture, ChangesTouchOnlyWhatIsGivenAndKeepOtherLines) {
    const PLTserviceHandle service = create("KOVA", PLT_SERVICE_AUTO_START, "/usr/bin/kova", "First\0");
    // An administrator's own lines.
    std::string text = unit("KOVA");
    // Replacing zero characters inserts the two lines in front of KillMode=, that is, inside the
    // [Service] section.
    text.replace(text.find("KillMode"), 0, "# keep me\nRestart=on-failure\n");
    Root.write("systemd/system/KOVA.service", text);

    // PLT_SERVICE_NO_CHANGE and the null dependencies mean "keep what is there". Null differs from
    // the empty list used further down, which removes the dependencies.
    ASSERT_TRUE(PLTchangeServiceConfig(service, PLT_SERVICE_NO_CHANGE, "/opt/new/kova", nullptr, "New Name"));
    text = unit("KOVA");
    EXPECT_NE(std::string::npos, text.find("X-StartType=auto\n"));
    EXPECT_NE(std::string::npos, text.find("X-DisplayName=New Name\n"));
    EXPECT_NE(std::string::npos, text.find("Requires=First.service\nAfter=First.service\n"));
    EXPECT_NE(std::string::npos, text.find("ExecStart=/opt/new/kova\n"));
    EXPECT_NE(std::string::npos, text.find("# keep me\nRestart=on-failure\nKillMode=mixed\n"));

    // The new list replaces the old one in both Requires= and After=; First must not remain in
    // either.
    ASSERT_TRUE(PLTchangeServiceConfig(service, PLT_SERVICE_NO_CHANGE, nullptr, "A\0B\0", nullptr));
    EXPECT_NE(std::string::npos,
              unit("KOVA").find("Requires=A.service B.service\nAfter=A.service B.service\n"));
    // An empty list (its closing NUL alone) removes them.
    ASSERT_TRUE(PLTchangeServiceConfig(service, PLT_SERVICE_NO_CHANGE, nullptr, "", nullptr));
    EXPECT_EQ(std::string::npos, unit("KOVA").find("Requires="));
    EXPECT_EQ(std::string::npos, unit("KOVA").find("After="));
    PLTcloseServiceHandle(service);
}

TEST_F(PLTserviceFixture, AValueWithAControlByteIsRefusedAndNothingChanges) {
    const PLTserviceHandle service = create("KOVA", PLT_SERVICE_AUTO_START);
    const std::string before = unit("KOVA");
    // Written as it stands, the line break would end ExecStart= and make the rest a directive of
    // its own.
    EXPECT_FALSE(PLTchangeServiceConfig(service, PLT_SERVICE_NO_CHANGE, "/opt/kova\nExecStartPre=/bin/evil",
                                        nullptr, nullptr));
    EXPECT_EQ(PLT_ERRNO_BASE | EINVAL, PLTlastError());
    // The command line is valid here and only the display name is not. The comparison with the
    // earlier text at the end shows that a call with one bad value does not write its good one.
    EXPECT_FALSE(PLTchangeServiceConfig(service, PLT_SERVICE_NO_CHANGE, "/opt/kova", nullptr, "tab\there"));
    // A trailing backslash would join the next line to the value.
    EXPECT_FALSE(PLTchangeServiceConfig(service, PLT_SERVICE_NO_CHANGE, nullptr, nullptr, "name\\"));
    char text[] = "line\rfeed";
    PLTserviceDescription description{text};
    // This call reports failure as 0, not as false, because it keeps the signature that callers
    // bind by name.
    EXPECT_EQ(0, PLTchangeServiceConfig2(service, 1, &description));
    EXPECT_EQ(PLT_ERRNO_BASE | EINVAL, PLTlastError());
    // One comparison covers all four refused calls: a line changed by any of them would show here.
    EXPECT_EQ(before, unit("KOVA"));
    PLTcloseServiceHandle(service);
}

TEST_F(PLTserviceFixture, TheDescriptionCallIsBoundThroughTheSystemLibrary) {
    const PLTserviceHandle service = create("KOVA", PLT_SERVICE_AUTO_START);
    const uint32_t library = PLTloadLibrary("ADVAPI32.DLL");
    ASSERT_NE(0u, library);
    // The cast must match the exported function's real type, as the compiler cannot check it. The
    // pointer is used only while the library is loaded, so the library is freed after the last
    // call.
    auto change = reinterpret_cast<PLTchangeServiceConfig2Function>(
        PLTgetProcAddress(library, "ChangeServiceConfig2A"));
    ASSERT_NE(nullptr, change);

    // The percent sign is doubled in the unit, but the quotes stay unescaped, unlike in
    // ExecStart=, where a literal quote gets a backslash.
    char text[] = "Carries HL7 at 100% \"reliably\"";
    PLTserviceDescription description{text};
    EXPECT_NE(0, change(service, 1, &description));
    EXPECT_NE(std::string::npos, unit("KOVA").find("Description=Carries HL7 at 100%% \"reliably\"\n"));
    // A null text leaves the present description alone, while the empty text tried next removes
    // the line.
    description.Description = nullptr;
    EXPECT_NE(0, change(service, 1, &description));
    EXPECT_NE(std::string::npos, unit("KOVA").find("Description="));
    char empty[] = "";
    description.Description = empty;
    EXPECT_NE(0, change(service, 1, &description));
    EXPECT_EQ(std::string::npos, unit("KOVA").find("Description="));
    // Level 1 is the one that takes a description; another level is refused with 0.
    EXPECT_EQ(0, change(service, 2, &description));
    EXPECT_TRUE(PLTfreeLibrary(library));
    PLTcloseServiceHandle(service);
}

TEST_F(PLTserviceFixture, StatusFollowsTheRecordingProcess) {
    const PLTserviceHandle service = create("KOVA", PLT_SERVICE_AUTO_START);
    EXPECT_EQ(PLT_SERVICE_STOPPED, status(service).CurrentState);

    // Recording ties the state to the calling process, here the test itself, by its pid and start
    // time. As that process is alive, the recorded state is what the query reports.
    ASSERT_TRUE(PLTrecordServiceState("KOVA", PLT_SERVICE_START_PENDING, 0, 0));
    EXPECT_EQ(PLT_SERVICE_START_PENDING, status(service).CurrentState);
    ASSERT_TRUE(PLTrecordServiceState("KOVA", PLT_SERVICE_RUNNING, 0, 0));
    PLTserviceStatus running = status(service);
    EXPECT_EQ(PLT_SERVICE_RUNNING, running.CurrentState);
    EXPECT_EQ(1u, running.ControlsAccepted);
    pid_t pid = 0;
    uint64_t processStart = 0;
    ASSERT_TRUE(PLTqueryServiceProcess(service, running, pid, processStart));
    EXPECT_EQ(PLT_SERVICE_RUNNING, running.CurrentState);
    EXPECT_EQ(::getpid(), pid);
    uint64_t ownStart = 0;
    ASSERT_TRUE(PLTprocessStartTime(::getpid(), ownStart));
    EXPECT_EQ(ownStart, processStart);
    // After a recorded stop the query gives pid 0 and start 0, although the recording process is
    // still running. The exit codes remain readable from the status.
    ASSERT_TRUE(PLTrecordServiceState("KOVA", PLT_SERVICE_STOPPED, 1066, 0x80000100));
    ASSERT_TRUE(PLTqueryServiceProcess(service, running, pid, processStart));
    EXPECT_EQ(0, pid);
    EXPECT_EQ(0u, processStart);
    PLTserviceStatus stopped = status(service);
    EXPECT_EQ(PLT_SERVICE_STOPPED, stopped.CurrentState);
    EXPECT_EQ(1066u, stopped.Win32ExitCode);
    EXPECT_EQ(0x80000100u, stopped.ServiceSpecificExitCode);

    uint64_t startTime = 0;
    ASSERT_TRUE(PLTprocessStartTime(::getpid(), startTime));
    // A record is the state, the pid, the process's start time and the two exit codes, in decimal.
    // 0x80000100 therefore appears as 2147483904, which also shows that it is written unsigned.
    const std::string self = std::to_string(::getpid()) + " " + std::to_string(startTime);
    // The log gains one line for each recorded state, while the state file holds only the latest.
    EXPECT_EQ("2 " + self + " 0 0\n4 " + self + " 0 0\n1 " + self + " 1066 2147483904\n",
              Root.read("KOVA.status.log"));
    EXPECT_EQ("1 " + self + " 1066 2147483904\n", Root.read("KOVA.state"));
    PLTcloseServiceHandle(service);
}

TEST_F(PLTserviceFixture, ADeadOrReusedPidIsNotRunning) {
    const PLTserviceHandle service = create("KOVA", PLT_SERVICE_AUTO_START);
    const pid_t dead = spawn("/bin/true", nullptr);
    int childStatus = 0;
    // The child must be reaped before its start time is asked for: a zombie still has its entry in
    // /proc and would count as a process.
    ASSERT_EQ(dead, ::waitpid(dead, &childStatus, 0));
    uint64_t startTime = 0;
    EXPECT_FALSE(PLTprocessStartTime(dead, startTime));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
    Root.write("KOVA.state", "4 " + std::to_string(dead) + " 1 0 0\n");
    EXPECT_EQ(PLT_SERVICE_STOPPED, status(service).CurrentState);

    // Our own pid, but recorded with another start time: the pid has been given to us since.
    ASSERT_TRUE(PLTprocessStartTime(::getpid(), startTime));
    // One more than the real start time is enough to make it a different process. The same record
    // with the right start time follows and counts as running, so it is the start time alone that
    // decides.
    Root.write("KOVA.state",
               "4 " + std::to_string(::getpid()) + " " + std::to_string(startTime + 1) + " 0 0\n");
    EXPECT_EQ(PLT_SERVICE_STOPPED, status(service).CurrentState);
    Root.write("KOVA.state", "4 " + std::to_string(::getpid()) + " " + std::to_string(startTime) + " 0 0\n");
    EXPECT_EQ(PLT_SERVICE_RUNNING, status(service).CurrentState);

    // A damaged record says nothing: with no process of the service, it is stopped.
    Root.write("KOVA.state", "running\n");
    EXPECT_EQ(PLT_SERVICE_STOPPED, status(service).CurrentState);
    PLTcloseServiceHandle(service);
}

TEST_F(PLTserviceFixture, AStateThatAnotherLiveProcessHoldsIsNotOverwritten) {
    // Stays alive through all the cases, so that a record with its pid and start time names a
    // process that can hold the service.
    const pid_t other = spawn("/bin/sleep", "600");
    uint64_t otherStart = 0;
    ASSERT_TRUE(PLTprocessStartTime(other, otherStart));
    const pid_t dead = spawn("/bin/true", nullptr);
    int childStatus = 0;
    ASSERT_EQ(dead, ::waitpid(dead, &childStatus, 0));
    uint64_t ownStart = 0;
    ASSERT_TRUE(PLTprocessStartTime(::getpid(), ownStart));
    const std::string otherProcess = std::to_string(other) + " " + std::to_string(otherStart);
    // What the state file must contain once this process has recorded itself as running (state 4).
    const std::string own = "4 " + std::to_string(::getpid()) + " " + std::to_string(ownStart) + " 0 0\n";

    struct Case {
        const char* What;
        std::string Before; // the state file's content; none when empty
        bool Overwritten;
    };
    const Case cases[] = {
        {"another process, running", "4 " + otherProcess + " 0 0\n", false},
        {"another process, starting", "2 " + otherProcess + " 0 0\n", false},
        {"another process, stopping", "3 " + otherProcess + " 0 0\n", false},
        // It has given the service up, though it has not ended yet.
        {"another process that recorded its stop", "1 " + otherProcess + " 0 0\n", true},
        {"a process that has ended", "3 " + std::to_string(dead) + " 1 0 0\n", true},
        // The other's pid, but not its start: a process that had the pid before.
        {"a pid given to another process since",
         "4 " + std::to_string(other) + " " + std::to_string(otherStart + 1) + " 0 0\n", true},
        {"this process", "2 " + std::to_string(::getpid()) + " " + std::to_string(ownStart) + " 0 0\n", true},
        {"a damaged record", "running\n", true},
        {"no record", "", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.What);
        ::unlink((Root / "KOVA.state").c_str());
        ::unlink((Root / "KOVA.status.log").c_str());
        // An empty Before leaves the file absent, which is a different case from an empty file.
        if (!test.Before.empty()) {
            Root.write("KOVA.state", test.Before);
        }
        // Dropped is no failure: a host left from an earlier installation must still shut down.
        EXPECT_TRUE(PLTrecordServiceState("KOVA", PLT_SERVICE_RUNNING, 0, 0)) << PLTlastError();
        // A dropped record must leave the holder's line exactly as it was.
        EXPECT_EQ(test.Overwritten ? own : test.Before, Root.read("KOVA.state"));
        // The log was deleted before the call and the state file was written by hand, so the log
        // can hold just this call's line, or nothing when the record was dropped.
        EXPECT_EQ(test.Overwritten ? own : "", Root.read("KOVA.status.log"));
    }
    ::kill(other, SIGKILL);
    ASSERT_EQ(other, ::waitpid(other, &childStatus, 0));
}

TEST_F(PLTserviceFixture, ProcessesRecordingAtOnceLeaveTheServiceToOne) {
    // Each round, children released at once record a start on a file that names no live process;
    // the check and the write are one step, so one claims the service and the others are dropped.
    // The children keep to calls that are safe in the child of a process with threads.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // Gives up any claim in the state file, so that the children start from a service that
        // nobody holds. The log is deleted afterwards because this call adds a line to it.
        ASSERT_TRUE(PLTrecordServiceState("KOVA", PLT_SERVICE_STOPPED, 0, 0));
        ::unlink((Root / "KOVA.status.log").c_str());
        // The children wait on go until the parent closes its write end, report one byte each on
        // done, and then wait on hold in the same way. A child closes its own copies of the write
        // ends of go and hold, as its reads would otherwise never see the end of the pipe.
        int go[2];
        int done[2];
        int hold[2];
        ASSERT_EQ(0, ::pipe2(go, O_CLOEXEC));
        ASSERT_EQ(0, ::pipe2(done, O_CLOEXEC));
        ASSERT_EQ(0, ::pipe2(hold, O_CLOEXEC));
        std::vector<pid_t> children;
        for (int i = 0; i < 4; ++i) {
            const pid_t pid = ::fork();
            if (pid < 0) {
                break;
            }
            if (pid == 0) {
                ::close(go[1]);
                ::close(hold[1]);
                char byte = 0;
                (void)!::read(go[0], &byte, 1);
                // Both calls return true for the children that lose as well, since a dropped
                // record is no failure. Exit code 0 is thus expected of winner and losers alike.
                const bool recorded = PLTrecordServiceState("KOVA", PLT_SERVICE_START_PENDING, 0, 0) &&
                                      PLTrecordServiceState("KOVA", PLT_SERVICE_RUNNING, 0, 0);
                (void)!::write(done[1], "x", 1);
                (void)!::read(hold[0], &byte, 1); // alive, so its claim holds, until all have recorded
                ::_exit(recorded ? 0 : 1);
            }
            children.push_back(pid);
        }
        ::close(go[1]); // go
        char bytes[4];
        size_t got = 0;
        // One read may return the bytes of several children, so the loop counts bytes, not reads,
        // until there is one for each child.
        for (ssize_t n = 0;
             got < children.size() && (n = ::read(done[0], bytes + got, children.size() - got)) > 0;) {
            got += static_cast<size_t>(n);
        }
        // Read after the children have reported and before hold is closed, so both files are
        // looked at while the winner is still alive.
        const std::string log = Root.read("KOVA.status.log");
        const std::string state = Root.read("KOVA.state");
        ::close(hold[1]);
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        for (int descriptor : {go[0], done[0], done[1], hold[0]}) {
            ::close(descriptor);
        }
        // A failed fork leaves the loop early. The children already started are still released and
        // reaped, and the short count is reported here.
        EXPECT_EQ(sizeof bytes, children.size());
        // "2 <pid> ..." then "4 <pid> ...", both of the one whose state the file holds.
        const std::string claim = state.substr(1);
        // With a state file of "4 812 5000 0 0", claim is " 812 5000 0 0" with its line end.
        EXPECT_EQ("4", state.substr(0, 1)) << state;
        // The log must then be that text once after "2" and once after "4". A line from a second
        // child, or one between the two, would make the log differ.
        EXPECT_EQ("2" + claim + "4" + claim, log);
    }
}

TEST_F(PLTserviceFixture, StopSignalsTheRunningProcessOnly) {
    const PLTserviceHandle service = create("KOVA", PLT_SERVICE_AUTO_START);
    PLTserviceStatus result;
    // The service is installed but has never run, so there is no process to signal or to ask.
    EXPECT_FALSE(PLTcontrolService(service, PLT_SERVICE_CONTROL_STOP, result));
    EXPECT_EQ(PLT_ERROR_SERVICE_NOT_ACTIVE, PLTlastError());
    EXPECT_FALSE(PLTcontrolService(service, PLT_SERVICE_CONTROL_INTERROGATE, result));
    EXPECT_EQ(PLT_ERROR_SERVICE_NOT_ACTIVE, PLTlastError());
    EXPECT_FALSE(PLTcontrolService(service, 2, result));

    const pid_t child = spawn("/bin/sleep", "600");
    uint64_t startTime = 0;
    ASSERT_TRUE(PLTprocessStartTime(child, startTime));
    // The sleeping child never joined the service or recorded anything: a state record with its
    // pid and start time is enough to make it the process that controls reach.
    Root.write("KOVA.state", "4 " + std::to_string(child) + " " + std::to_string(startTime) + " 0 0\n");
    EXPECT_TRUE(PLTcontrolService(service, PLT_SERVICE_CONTROL_INTERROGATE, result));
    EXPECT_EQ(PLT_SERVICE_RUNNING, result.CurrentState);
    // The control sends the signal and does not wait for the process to end; the test does that
    // itself with waitpid.
    EXPECT_TRUE(PLTcontrolService(service, PLT_SERVICE_CONTROL_STOP, result));
    int childStatus = 0;
    ASSERT_EQ(child, ::waitpid(child, &childStatus, 0));
    EXPECT_TRUE(WIFSIGNALED(childStatus));
    EXPECT_EQ(SIGTERM, WTERMSIG(childStatus));
    PLTcloseServiceHandle(service);
}

TEST_F(PLTserviceFixture, AHandleAllowsOnlyWhatItWasOpenedFor) {
    PLTcloseServiceHandle(create("KOVA", PLT_SERVICE_AUTO_START));
    // The rights are fixed when the handle is opened. Each refused call below needs a right other
    // than reading the configuration, and fails although the service exists.
    const PLTserviceHandle service = PLTopenService(Manager, "KOVA", PLT_SERVICE_QUERY_CONFIG);
    ASSERT_NE(0u, service);
    PLTserviceStatus result;
    EXPECT_FALSE(PLTqueryServiceStatus(service, result));
    EXPECT_EQ(PLT_ERROR_ACCESS_DENIED, PLTlastError());
    EXPECT_FALSE(PLTchangeServiceConfig(service, PLT_SERVICE_NO_CHANGE, "/x", nullptr, nullptr));
    EXPECT_EQ(PLT_ERROR_ACCESS_DENIED, PLTlastError());
    EXPECT_FALSE(PLTcontrolService(service, PLT_SERVICE_CONTROL_STOP, result));
    EXPECT_EQ(PLT_ERROR_ACCESS_DENIED, PLTlastError());
    EXPECT_FALSE(PLTdeleteService(service));
    EXPECT_EQ(PLT_ERROR_ACCESS_DENIED, PLTlastError());
    // A manager is no service, nor a service a manager.
    EXPECT_FALSE(PLTqueryServiceStatus(Manager, result));
    // The first argument is a valid handle, but of a service, so it cannot stand in for the
    // manager.
    EXPECT_EQ(0u, PLTopenService(service, "KOVA", PLT_SERVICE_ALL_ACCESS));
    EXPECT_TRUE(PLTcloseServiceHandle(service));
    EXPECT_FALSE(PLTcloseServiceHandle(service));
}

TEST_F(PLTserviceFixture, DeletingRemovesTheUnitAndItsLink) {
    const PLTserviceHandle service = create("KOVA", PLT_SERVICE_AUTO_START);
    ASSERT_TRUE(PLTdeleteService(service));
    struct stat status;
    EXPECT_NE(0, ::lstat((Root.unitDirectory() + "/KOVA.service").c_str(), &status));
    // lstat does not follow the link, so a link left pointing at the removed unit would still be
    // found.
    EXPECT_NE(0, ::lstat((Root.unitDirectory() + "/multi-user.target.wants/KOVA.service").c_str(), &status));
    // The handle outlives the service: it stays open, but calls through it report that the service
    // does not exist. It is still closed at the end, after a new service has taken the name.
    EXPECT_FALSE(PLTdeleteService(service));
    EXPECT_EQ(PLT_ERROR_SERVICE_DOES_NOT_EXIST, PLTlastError());
    EXPECT_EQ(0u, PLTopenService(Manager, "KOVA", PLT_SERVICE_ALL_ACCESS));
    EXPECT_EQ(PLT_ERROR_SERVICE_DOES_NOT_EXIST, PLTlastError());
    // The name is free again.
    PLTcloseServiceHandle(create("KOVA", PLT_SERVICE_DEMAND_START));
    PLTcloseServiceHandle(service);
}

TEST(PLTservice, ADatabaseThatCannotBeWrittenRefusesTheRightToCreate) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind root";
    }
    TestPlatformRoot root;
    const PLTserviceHandle reader = PLTopenServiceManager(PLT_SC_MANAGER_CONNECT);
    ASSERT_NE(0u, reader);
    // Reading and searching the directory stay possible; only adding or removing entries is
    // barred. Write permission is given back at the end of the test.
    ASSERT_EQ(0, ::chmod(root.unitDirectory().c_str(), 0555));
    EXPECT_EQ(0u, PLTopenServiceManager(PLT_SC_MANAGER_ALL_ACCESS));
    EXPECT_EQ(PLT_ERROR_ACCESS_DENIED, PLTlastError());
    EXPECT_EQ(0u, PLTcreateService(reader, "KOVA", nullptr, PLT_SERVICE_ALL_ACCESS, PLT_SERVICE_AUTO_START,
                                   "/x", nullptr));
    EXPECT_EQ(PLT_ERROR_ACCESS_DENIED, PLTlastError());
    PLTcloseServiceHandle(reader);
    ::chmod(root.unitDirectory().c_str(), 0755);
}

// Outside the program name, backslashes count only in front of a quote: three and a quote give one
// backslash and a literal quote, two and a quote give one backslash and end the quoted part, and
// those in a\\b stay as they are. Inside quotes, a doubled quote stands for one.
TEST(PLTserviceUnit, CommandLinesSplitByTheCRuntimeRules) {
    struct Case {
        const char* commandLine;
        Words words;
    } cases[] = {
        {"/usr/bin/kova", {"/usr/bin/kova"}},
        {"  \"/opt/my dir/kova\"  --run  ", {"/opt/my dir/kova", "--run"}},
        // The program takes quotes only; a backslash there is an ordinary character.
        {"\"C:\\dir\\\"x y", {"C:\\dir\\x", "y"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {"p \"a\\\\\" b", {"p", "a\\", "b"}},
        {"p a\\\\b \"in \"\"quotes\"\"\"", {"p", "a\\\\b", "in \"quotes\""}},
        {"p \"\"", {"p", ""}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.words, PLTsplitCommandLine(c.commandLine)) << c.commandLine;
    }
}

// The line is split into words first and each word is written back, quoted only when it needs to
// be: 50% becomes "50%%", while --run stays bare. An empty program name or a control character
// such as a tab is refused.
TEST(PLTserviceUnit, CommandLinesAreEscapedForExecStart) {
    struct Case {
        const char* commandLine;
        const char* execStart; // null: refused
    } cases[] = {
        {"/usr/bin/kova --run", "/usr/bin/kova --run"},
        {"\"/opt/my dir/kova\"", "\"/opt/my dir/kova\""},
        {"/k 50% $HOME", "/k \"50%%\" \"$$HOME\""},
        {"/k \"say \\\"hi\\\"\" back\\slash", "/k \"say \\\"hi\\\"\" \"back\\\\slash\""},
        // A lone semicolon would end the command.
        {"/k ; /bin/other", "/k \";\" /bin/other"},
        {"/k \"\"", "/k \"\""},
        {"", nullptr},
        {"\"\" arg", nullptr},
        {"/k\targ", nullptr},
    };
    for (const Case& c : cases) {
        std::string escaped;
        EXPECT_EQ(c.execStart != nullptr, PLTescapeUnitCommandLine(c.commandLine, escaped)) << c.commandLine;
        if (c.execStart) {
            EXPECT_EQ(c.execStart, escaped) << c.commandLine;
        }
    }
}

// The stand-in's `net start` waits as long as the unit says; what is not a plain count of seconds
// is left to the default.
TEST_F(PLTserviceFixture, TheStartTimeOutIsWrittenToTheUnitAndReadBack) {
    const PLTserviceHandle service = create("KOVA", PLT_SERVICE_DEMAND_START);
    // Starts at 1 so that the 0 checked below must have been written by the query; it means that
    // the unit sets no usable start time-out.
    uint32_t seconds = 1;
    ASSERT_TRUE(PLTqueryServiceStartTimeout(service, seconds)) << PLTlastError();
    EXPECT_EQ(0u, seconds);
    ASSERT_TRUE(PLTsetServiceStartTimeout(service, 180)) << PLTlastError();
    ASSERT_TRUE(PLTsetServiceStartTimeout(service, 120)) << PLTlastError();
    // The match runs from TimeoutStopSec= to [Install] without a gap, so a leftover line with 180
    // would break it.
    EXPECT_NE(std::string::npos, unit("KOVA").find("TimeoutStopSec=300\nTimeoutStartSec=120\n\n[Install]"));
    ASSERT_TRUE(PLTqueryServiceStartTimeout(service, seconds));
    EXPECT_EQ(120u, seconds);
    // Valid time spans for systemd such as "2min" are included, and the last value does not fit in
    // 32 bits. The query succeeds for each and gives 0 instead of failing.
    for (const char* value : {"2min", "infinity", "0", "-5", "99999999999"}) {
        SCOPED_TRACE(value);
        std::string text = unit("KOVA");
        const size_t at = text.find("TimeoutStartSec=");
        const size_t end = text.find('\n', at);
        // Replaces the whole value up to the line end. The text is read anew in each round, so it
        // is the previous round's value that gets replaced.
        text.replace(at, end - at, std::string("TimeoutStartSec=") + value);
        Root.write("systemd/system/KOVA.service", text);
        ASSERT_TRUE(PLTqueryServiceStartTimeout(service, seconds)) << PLTlastError();
        EXPECT_EQ(0u, seconds);
    }
    PLTcloseServiceHandle(service);
}

TEST_F(PLTserviceFixture, TheDescriptorLimitIsWrittenToTheServiceSection) {
    const PLTserviceHandle service = create("KOVA", PLT_SERVICE_DEMAND_START);
    // The line goes at the end of [Service], directly before the blank line that precedes
    // [Install].
    ASSERT_TRUE(PLTsetServiceDescriptorLimit(service, 65536)) << PLTlastError();
    EXPECT_NE(std::string::npos, unit("KOVA").find("TimeoutStopSec=300\nLimitNOFILE=65536\n\n[Install]"));
    // Set again, it replaces the line.
    ASSERT_TRUE(PLTsetServiceDescriptorLimit(service, 4096));
    const std::string text = unit("KOVA");
    EXPECT_NE(std::string::npos, text.find("LimitNOFILE=4096\n"));
    EXPECT_EQ(std::string::npos, text.find("LimitNOFILE=65536"));
    PLTcloseServiceHandle(service);
}

TEST(PLTserviceUnit, WordsReadBackAsTheyWereEscaped) {
    // Every command line that can be escaped gives its own words back.
    for (const char* commandLine :
         {"/usr/bin/kova --run", "\"/opt/my dir/kova\" -params \"a b\"", "/k 50% $HOME",
          "/k \"say \\\"hi\\\"\" back\\slash", "/k ; x", "/k \"\""}) {
        std::string escaped;
        ASSERT_TRUE(PLTescapeUnitCommandLine(commandLine, escaped)) << commandLine;
        Words words;
        EXPECT_TRUE(PLTsplitUnitWords(escaped, true, words)) << escaped;
        // Compared with the split of the original line, not with fixed words, so the two splitters
        // have to agree.
        EXPECT_EQ(PLTsplitCommandLine(commandLine), words) << escaped;
    }
    // Quotes may start inside the value and are removed, and the two characters \t become a real
    // tab. An open quote or a backslash at the end makes the value unreadable.
    struct Case {
        const char* value;
        bool dollarsDoubled;
        bool readable;
        Words words;
    } cases[] = {
        {"A=1 'B=two words'\tC=\\t", false, true, {"A=1", "B=two words", "C=\t"}},
        // Only ExecStart= doubles "$".
        {"X=$$", false, true, {"X=$$"}},
        {"/k $$", true, true, {"/k", "$"}},
        {"  ", false, true, {}},
        {"/k \"open", true, false, {}},
        {"/k end\\", true, false, {}},
    };
    for (const Case& c : cases) {
        Words words;
        EXPECT_EQ(c.readable, PLTsplitUnitWords(c.value, c.dollarsDoubled, words)) << c.value;
        // After a failure the contents of words are not checked, so callers should not rely on
        // them.
        if (c.readable) {
            EXPECT_EQ(c.words, words) << c.value;
        }
    }
}

TEST_F(PLTserviceFixture, TheCommandAndEnvironmentAreReadBackFromTheUnit) {
    const PLTserviceHandle service =
        create("Cmd", PLT_SERVICE_DEMAND_START, "\"/opt/my dir/tool\" service 50%");
    Words arguments;
    Words environment;
    ASSERT_TRUE(PLTqueryServiceCommand(service, arguments, environment)) << PLTlastError();
    // The percent sign is doubled in the unit and has to come back single, and the quoted path has
    // to come back as one word.
    EXPECT_EQ((Words{"/opt/my dir/tool", "service", "50%"}), arguments);
    EXPECT_EQ((Words{"KOVA_SERVICE_NAME=Cmd"}), environment);
    EXPECT_TRUE(PLTdeleteService(service));
    EXPECT_FALSE(PLTqueryServiceCommand(service, arguments, environment));
    EXPECT_EQ(PLT_ERROR_SERVICE_DOES_NOT_EXIST, PLTlastError());
    EXPECT_TRUE(PLTcloseServiceHandle(service));

    // A handle without the right to read the configuration.
    EXPECT_TRUE(PLTcloseServiceHandle(create("Other", PLT_SERVICE_DEMAND_START)));
    // The right to query the status does not include reading the command, which belongs to the
    // configuration.
    const PLTserviceHandle statusOnly = PLTopenService(Manager, "Other", PLT_SERVICE_QUERY_STATUS);
    EXPECT_FALSE(PLTqueryServiceCommand(statusOnly, arguments, environment));
    EXPECT_EQ(PLT_ERROR_ACCESS_DENIED, PLTlastError());
    EXPECT_TRUE(PLTcloseServiceHandle(statusOnly));
}
