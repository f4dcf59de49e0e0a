// Tests of KOVA MS's service wrappers, `net` and the service host, run as child processes from a
// copied installation tree with the service database below a temporary platform root.
#include "KMSsimulatorFiles.h"
#include "KMStestRun.h"
#include "PLTcommandLine.h"
#include "PLTerror.h"
#include "PLTservice.h"
#include "PLTserviceLock.h"
#include "PLTserviceUnit.h"
#include "TestInstallationTree.h"
#include "TestPlatformRoot.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using KMStest::Result;
using Words = std::vector<std::string>;

namespace {

class KMSserviceThreads : public ::testing::Test {
protected:
    void SetUp() override {
        Manager = PLTopenServiceManager(PLT_SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(0u, Manager) << PLTlastError();
        // The sender's simulator needs its files to start; nothing listens on the port.
        KMStest::writeSenderFiles(Tree, 9);
    }
    // A host that a failed test left running is killed with its simulator.
    void TearDown() override {
        for (const char* unit : {"KOVA-MS-Client", "Jakarta-Tomcat", "Test-Service"}) {
            pid_t pid = 0;
            uint64_t startTime = 0;
            const PLTserviceStatus status = query(unit, pid, startTime);
            if (pid != 0 && status.CurrentState != PLT_SERVICE_STOPPED) {
                ::kill(-pid, SIGKILL);
            }
        }
        PLTcloseServiceHandle(Manager);
    }

    Result client(const Words& arguments) { return KMStest::run(Tree / "jdk1.4/bin/client.exe", arguments); }
    Result tomcat(const Words& arguments) {
        return KMStest::run(Tree / "tomcat4.0.4/bin/tomcat.exe", arguments);
    }
    // `net` as the service runs it: by its bare name, found beside the executable.
    Result net(const Words& arguments) { return KMStest::run("net", arguments); }

    // The sender's install arguments as the service writes them.
    Words senderInstall(const std::string& name) const {
        return {"-install",
                name,
                Tree / "jdk1.4/jre/bin/server/jvm.dll",
                "-Djava.class.path=.",
                "-start",
                "org.kova.ms.service.ServiceSpawner",
                "-params",
                Tree / "sender/sender.xml"};
    }

    // The service's status and process; a unit that is not installed reads as stopped.
    PLTserviceStatus query(const char* unit, pid_t& pid, uint64_t& startTime) {
        PLTserviceStatus status;
        const PLTserviceHandle service = PLTopenService(Manager, unit, PLT_SERVICE_QUERY_STATUS);
        if (service != 0) {
            EXPECT_TRUE(PLTqueryServiceProcess(service, status, pid, startTime)) << PLTlastError();
            PLTcloseServiceHandle(service);
        }
        return status;
    }
    // The host's command as the unit holds it.
    Words command(const char* unit, Words& environment) {
        Words arguments;
        const PLTserviceHandle service = PLTopenService(Manager, unit, PLT_SERVICE_QUERY_CONFIG);
        EXPECT_NE(0u, service) << PLTlastError();
        EXPECT_TRUE(PLTqueryServiceCommand(service, arguments, environment)) << PLTlastError();
        PLTcloseServiceHandle(service);
        return arguments;
    }

    TestPlatformRoot Root;
    TestInstallationTree Tree;
    PLTserviceHandle Manager = 0;
};

// The children of the process, from every one of its threads.
std::vector<pid_t> children(pid_t pid) {
    std::vector<pid_t> found;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* directory = ::opendir(tasks.c_str());
    while (dirent* entry = directory ? ::readdir(directory) : nullptr) {
        std::ifstream list(tasks + "/" + entry->d_name + "/children");
        for (pid_t child = 0; list >> child;) {
            found.push_back(child);
        }
    }
    if (directory) {
        ::closedir(directory);
    }
    return found;
}

} // namespace

TEST_F(KMSserviceThreads, InstallAndUninstallPrintTheirTextsAndTheUnitRunsTheHost) {
    const Result installed = client(senderInstall("KOVA MS Client"));
    EXPECT_EQ("The service was successfully installed.\n", installed.Output);
    EXPECT_EQ(0u, installed.Code);
    EXPECT_EQ("The service is already installed.\n", client(senderInstall("KOVA MS Client")).Output);

    const std::string unit = Root.read("systemd/system/KOVA-MS-Client.service");
    EXPECT_NE(std::string::npos, unit.find("\nX-DisplayName=KOVA MS Client\n")) << unit;
    EXPECT_NE(std::string::npos, unit.find("\nX-StartType=demand\n")) << unit;
    Words environment;
    EXPECT_EQ((Words{Tree / "kovams-tool", "service", "sender", Tree / "sender/sender.xml"}),
              command("KOVA-MS-Client", environment));
    EXPECT_EQ((Words{"KOVA_SERVICE_NAME=KOVA-MS-Client"}), environment);

    // Tomcat's wrapper: the receiver, with the directory after -Dcatalina.home=.
    const std::string tomcatHome = Tree / "tomcat4.0.4";
    EXPECT_EQ(
        "The service was successfully installed.\n",
        tomcat({"-install", "Jakarta Tomcat", Tree / "jdk1.4/jre/bin/server/jvm.dll",
                "-Djava.class.path=" + tomcatHome + "/bin/bootstrap.jar", "-Dcatalina.home=" + tomcatHome,
                "-start", "org.apache.catalina.startup.Bootstrap", "-params", "start"})
            .Output);
    EXPECT_EQ((Words{Tree / "kovams-tool", "service", "receiver", tomcatHome}),
              command("Jakarta-Tomcat", environment));

    EXPECT_EQ("The service was removed.\n", client({"-uninstall", "KOVA MS Client"}).Output);
    EXPECT_EQ("The service is not installed.\n", client({"-uninstall", "KOVA MS Client"}).Output);
    EXPECT_EQ("", Root.read("systemd/system/KOVA-MS-Client.service"));
    EXPECT_EQ("The service was removed.\n", tomcat({"-uninstall", "Jakarta Tomcat"}).Output);
}

TEST_F(KMSserviceThreads, NetStartsAndStopsTheServiceWithTheTextsOfNet) {
    ASSERT_EQ(0u, client(senderInstall("Test Service")).Code);

    const Result started = net({"start", "Test Service"});
    EXPECT_EQ("The Test Service service is starting.\n"
              "The Test Service service was started successfully.\n",
              started.Output);
    EXPECT_EQ(0u, started.Code);
    pid_t pid = 0;
    uint64_t startTime = 0;
    EXPECT_EQ(PLT_SERVICE_RUNNING, query("Test-Service", pid, startTime).CurrentState);
    ASSERT_GT(pid, 0);
    uint64_t liveStart = 0;
    ASSERT_TRUE(PLTprocessStartTime(pid, liveStart));
    EXPECT_EQ(liveStart, startTime);
    // The simulator reported ready into the service's output.
    EXPECT_EQ("READY\n", Root.read("Test-Service.out"));

    const Result again = net({"start", "Test Service"});
    EXPECT_EQ("The requested service has already been started.\n", again.Output);
    EXPECT_EQ(2u, again.Code);

    const Result stopped = net({"stop", "Test Service"});
    EXPECT_EQ("The Test Service service was stopped successfully.\n", stopped.Output);
    EXPECT_EQ(0u, stopped.Code);
    EXPECT_EQ(PLT_SERVICE_STOPPED, query("Test-Service", pid, startTime).CurrentState);
    EXPECT_EQ(0, pid);
    EXPECT_FALSE(PLTprocessStartTime(pid, liveStart));

    const Result notStarted = net({"stop", "Test Service"});
    EXPECT_EQ("The Test Service service is not started.\n", notStarted.Output);
    EXPECT_EQ(2u, notStarted.Code);

    // Started again after a stop.
    EXPECT_EQ(0u, net({"start", "Test Service"}).Code);
    EXPECT_EQ(0u, net({"stop", "Test Service"}).Code);

    // Nothing but the simulator's reports: the host stopped without a word (or a sanitizer's).
    EXPECT_EQ("READY\nREADY\n", Root.read("Test-Service.out"));

    // Every call in order, the host's included (the simulator is not kovams-tool: it logs no call).
    const std::string sender = Tree / "sender/sender.xml";
    const std::string start = "net\tstart\tTest Service\n";
    const std::string stop = "net\tstop\tTest Service\n";
    const std::string host = "kovams-tool\tservice\tsender\t" + sender + "\n";
    const std::string log = Tree.read("kovams-calls.log");
    EXPECT_EQ(start + host + start + stop + stop + start + host + stop, log.substr(log.find('\n') + 1));
}

TEST_F(KMSserviceThreads, AServiceThatIsNotThereIsInvalid) {
    for (const char* verb : {"start", "stop"}) {
        for (const char* name : {"No Such Service", "Bad/Name", ""}) {
            SCOPED_TRACE(std::string(verb) + " " + name);
            const Result result = net({verb, name});
            EXPECT_EQ("The service name is invalid.\n", result.Output);
            EXPECT_EQ(2u, result.Code);
        }
    }
}

TEST_F(KMSserviceThreads, AServiceWhoseProcessEndsAtOnceCannotBeStarted) {
    // A host for a role that does not exist ends at once with its usage.
    const std::string commandLine = PLTjoinCommandLine({Tree / "kovams-tool", "service", "nothing", "x"});
    const PLTserviceHandle service =
        PLTcreateService(Manager, "Test-Service", "Test Service", PLT_SERVICE_ALL_ACCESS,
                         PLT_SERVICE_DEMAND_START, commandLine.c_str(), nullptr);
    ASSERT_NE(0u, service) << PLTlastError();
    PLTcloseServiceHandle(service);

    const Result result = net({"start", "Test Service"});
    EXPECT_NE(std::string::npos, result.Output.find("The Test Service service could not be started.\n"))
        << result.Output;
    EXPECT_EQ(2u, result.Code);
    pid_t pid = 0;
    uint64_t startTime = 0;
    EXPECT_EQ(PLT_SERVICE_STOPPED, query("Test-Service", pid, startTime).CurrentState);
}

// The KOVA service's start takes as long as KOVA MS's two starts: `net start` waits as long as a
// unit's start time-out says, and 30 s for a unit that sets none.
TEST_F(KMSserviceThreads, AStartWaitsAsLongAsTheUnitsStartTimeOutSays) {
    // Reports ready two seconds after its start, then ends.
    const std::string commandLine = PLTjoinCommandLine(
        {"/usr/bin/python3", "-c",
         "import os, socket, time; time.sleep(2); name = os.environ['NOTIFY_SOCKET']; "
         "name = '\\0' + name[1:] if name[0] == '@' else name; "
         "socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM).sendto(b'READY=1', name); time.sleep(1)"});
    const PLTserviceHandle service =
        PLTcreateService(Manager, "Test-Service", "Test Service", PLT_SERVICE_ALL_ACCESS,
                         PLT_SERVICE_DEMAND_START, commandLine.c_str(), nullptr);
    ASSERT_NE(0u, service) << PLTlastError();

    Result result = net({"start", "Test Service"});
    EXPECT_NE(std::string::npos, result.Output.find("The Test Service service was started successfully.\n"))
        << result.Output;
    EXPECT_EQ(0u, result.Code);

    ASSERT_TRUE(PLTsetServiceStartTimeout(service, 1)) << PLTlastError();
    result = net({"start", "Test Service"});
    EXPECT_NE(std::string::npos, result.Output.find("The Test Service service could not be started.\n"))
        << result.Output;
    EXPECT_EQ(2u, result.Code);
    PLTcloseServiceHandle(service);
}

TEST_F(KMSserviceThreads, UninstallingARunningServiceStopsItFirst) {
    ASSERT_EQ(0u, client(senderInstall("KOVA MS Client")).Code);
    ASSERT_EQ(0u, net({"start", "KOVA MS Client"}).Code);
    pid_t pid = 0;
    uint64_t startTime = 0;
    query("KOVA-MS-Client", pid, startTime);
    ASSERT_GT(pid, 0);

    EXPECT_EQ("The service was removed.\n", client({"-uninstall", "KOVA MS Client"}).Output);
    uint64_t liveStart = 0;
    EXPECT_FALSE(PLTprocessStartTime(pid, liveStart) && liveStart == startTime);
    EXPECT_EQ("READY\n", Root.read("KOVA-MS-Client.out"));
}

TEST_F(KMSserviceThreads, ASimulatorThatEndsByItselfEndsTheServiceWithAnError) {
    ASSERT_EQ(0u, client(senderInstall("KOVA MS Client")).Code);
    ASSERT_EQ(0u, net({"start", "KOVA MS Client"}).Code);
    pid_t pid = 0;
    uint64_t startTime = 0;
    query("KOVA-MS-Client", pid, startTime);
    const std::vector<pid_t> simulator = children(pid);
    ASSERT_EQ(1u, simulator.size());
    ASSERT_EQ(0, ::kill(simulator[0], SIGKILL));

    PLTserviceStatus status;
    for (int i = 0;
         i < 600 && (status = query("KOVA-MS-Client", pid, startTime)).CurrentState != PLT_SERVICE_STOPPED;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(PLT_SERVICE_STOPPED, status.CurrentState);
    EXPECT_EQ(1066u, status.Win32ExitCode);
    EXPECT_EQ(0x80000500u, status.ServiceSpecificExitCode);
    EXPECT_NE(std::string::npos,
              Root.read("KOVA-MS-Client.out").find("The simulator of the sender has ended."));
}

// A stop that another program asked for, or that one gave up waiting for, is still pending: a
// stop, a removal or a start waits until the service's process is gone. The process here stands
// in for a host whose stop takes a while: it leads a group of its own, as a host does, and ends
// by itself two seconds on; the state file says it is stopping.
TEST_F(KMSserviceThreads, StopRemovalAndStartWaitForAStopThatIsPending) {
    struct Case {
        const char* What;
        bool Net; // else the wrapper
        Words Arguments;
        std::string Output;
    };
    const Case cases[] = {
        {"stop", true, {"stop", "KOVA MS Client"}, "The KOVA MS Client service was stopped successfully.\n"},
        {"start",
         true,
         {"start", "KOVA MS Client"},
         "The KOVA MS Client service is starting.\nThe KOVA MS Client service was started successfully.\n"},
        {"removal", false, {"-uninstall", "KOVA MS Client"}, "The service was removed.\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.What);
        client(senderInstall("KOVA MS Client"));
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        char program[] = "/bin/sleep";
        char seconds[] = "2";
        char* argv[] = {program, seconds, nullptr};
        pid_t stopping = 0;
        ASSERT_EQ(0, ::posix_spawn(&stopping, program, nullptr, &attributes, argv, environ));
        posix_spawnattr_destroy(&attributes);
        uint64_t stoppingStart = 0;
        ASSERT_TRUE(PLTprocessStartTime(stopping, stoppingStart));
        Root.write("KOVA-MS-Client.state",
                   "3 " + std::to_string(stopping) + " " + std::to_string(stoppingStart) + " 0 0\n");

        const Result result = test.Net ? net(test.Arguments) : client(test.Arguments);
        EXPECT_EQ(test.Output, result.Output);
        EXPECT_EQ(0u, result.Code);
        // It had ended before the answer came.
        int childStatus = 0;
        const pid_t ended = ::waitpid(stopping, &childStatus, WNOHANG);
        EXPECT_EQ(stopping, ended);
        if (ended != stopping) {
            ::kill(stopping, SIGKILL);
            ::waitpid(stopping, &childStatus, 0);
        }
        pid_t pid = 0;
        uint64_t startTime = 0;
        const PLTserviceStatus status = query("KOVA-MS-Client", pid, startTime);
        if (test.Arguments[0] == "start") {
            // The service itself runs, not the process that was stopping.
            EXPECT_EQ(PLT_SERVICE_RUNNING, status.CurrentState);
            EXPECT_NE(stopping, pid);
            EXPECT_EQ(0u, net({"stop", "KOVA MS Client"}).Code);
        } else {
            EXPECT_EQ(PLT_SERVICE_STOPPED, status.CurrentState);
        }
    }
    EXPECT_EQ("", Root.read("systemd/system/KOVA-MS-Client.service"));
}

// A process that stands in for one of the service's own: it holds the service's lock, as a host
// and what it starts do, in a group of its own, until it is signalled. Nothing of the state file
// names it unless the test writes it there.
class ServiceProcess {
public:
    explicit ServiceProcess(const char* unit) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        Pid = ::fork();
        if (Pid == 0) {
            ::setpgid(0, 0);
            const char answer = PLTjoinService(unit) ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char answer = 0;
        Joined = Pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~ServiceProcess() {
        if (Pid > 0 && !ended()) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    /// The state file's line for this process in that state.
    std::string record(uint32_t state) const {
        uint64_t startTime = 0;
        PLTprocessStartTime(Pid, startTime);
        return std::to_string(state) + " " + std::to_string(Pid) + " " + std::to_string(startTime) + " 0 0\n";
    }
    /// Whether it has ended (and is reaped).
    bool ended() {
        if (Reaped) {
            return true;
        }
        Reaped = ::waitpid(Pid, nullptr, WNOHANG) == Pid;
        return Reaped;
    }

    pid_t Pid = 0;
    bool Joined = false;

private:
    bool Reaped = false;
};

// Whatever the state file says, or if it is gone, a process of the service is the service's: a
// stop or removal ends it, even while it is still starting, and a start does not run a second
// host beside it.
TEST_F(KMSserviceThreads, AServiceWithAProcessIsStoppedOrRemovedWhateverItsStateFileSays) {
    struct Case {
        const char* What;
        const char* StateFile; // "*" for the process's own record of start pending; null: none
        Words Command;
        bool Net;
        std::string Output;
    };
    const std::string stopped = "The KOVA MS Client service was stopped successfully.\n";
    const Case cases[] = {
        {"stop while it starts", "*", {"stop", "KOVA MS Client"}, true, stopped},
        {"removal while it starts", "*", {"-uninstall", "KOVA MS Client"}, false, "The service was removed.\n"},
        {"stop with the state file gone", nullptr, {"stop", "KOVA MS Client"}, true, stopped},
        {"stop with the state file damaged", "garbage here\n", {"stop", "KOVA MS Client"}, true, stopped},
        {"removal with the state file damaged", "garbage here\n", {"-uninstall", "KOVA MS Client"}, false,
         "The service was removed.\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.What);
        client(senderInstall("KOVA MS Client"));
        ServiceProcess process("KOVA-MS-Client");
        ASSERT_TRUE(process.Joined);
        ::unlink((Root / "KOVA-MS-Client.state").c_str());
        if (test.StateFile != nullptr) {
            Root.write("KOVA-MS-Client.state", std::string(test.StateFile) == "*"
                                                   ? process.record(PLT_SERVICE_START_PENDING)
                                                   : test.StateFile);
        }
        // A start answers that it runs, and runs no host of its own.
        const Result start = net({"start", "KOVA MS Client"});
        EXPECT_EQ("The requested service has already been started.\n", start.Output);
        EXPECT_EQ(2u, start.Code);

        const Result result = test.Net ? net(test.Command) : client(test.Command);
        EXPECT_EQ(test.Output, result.Output);
        EXPECT_EQ(0u, result.Code);
        EXPECT_TRUE(process.ended()) << "the service's process still runs";
        client({"-uninstall", "KOVA MS Client"});
    }
}

// Commands on one service run one after the other: one that comes while another holds the
// service waits for its end.
TEST_F(KMSserviceThreads, ACommandWaitsForTheOneAtWorkOnTheSameService) {
    client(senderInstall("KOVA MS Client"));
    std::atomic<bool> released{false};
    std::atomic<bool> locked{false};
    std::thread holder([&] {
        PLTserviceCommandLock lock("KOVA-MS-Client", 5);
        locked = lock.held();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        released = true; // before the lock goes with the object
    });
    while (!locked) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const Result start = net({"start", "KOVA MS Client"});
    EXPECT_TRUE(released) << "the start did not wait for the command at work";
    holder.join();
    EXPECT_EQ(0u, start.Code) << start.Output;
    EXPECT_EQ(0u, net({"stop", "KOVA MS Client"}).Code);
}
