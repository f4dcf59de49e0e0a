// Tests of the service manager and services over the platform's service database.
#include "SDMserviceManager.h"
#include "COLerror.h"
#include "COLtestSupport.h"
#include "COLvector.h"
#include "PLTservice.h"
#include "REGregistry.h"
#include "SDMservice.h"
#include "TestPlatformRoot.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Checks installing, reopening, probing, stopping and deleting services by looking past the
// manager at what it leaves behind: the unit file, the link under multi-user.target.wants and the
// event source in the registry. Most tests run on a fixture that owns a platform root and has
// helpers to read those places or to write a state record by hand. Failures are caught with
// errorOf, which gives the description and fills in a code; withoutPlace then takes the source
// position out of the description so that the rest can be compared exactly. Where a test must see
// stored data and not cached objects, it drops the first manager and makes a second one.
extern char** environ;

namespace {

const char* const EventSources = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";

// The description without the " on line <n> in <file> - " that a system error carries.
std::string withoutPlace(const std::string& description) {
    const size_t on = description.find(" on line ");
    const size_t dash = description.find(" - ", on);
    if (on == std::string::npos || dash == std::string::npos) {
        return description;
    }
    return description.substr(0, on) + ": " + description.substr(dash + 3);
}

COLvector<COLstring> names(std::initializer_list<const char*> list) {
    COLvector<COLstring> vector;
    for (const char* name : list) {
        vector.push_back(name);
    }
    return vector;
}

class SDMserviceFixture : public ::testing::Test {
protected:
    // A unit that is not there is expected to read as an empty string; the deletion test relies on
    // that.
    std::string unit(const std::string& name) const {
        return Root.read("systemd/system/" + name + ".service");
    }
    // lstat looks at the link itself, so a link whose unit file is already gone still counts. With
    // stat, a dangling link left by a deletion would go unnoticed.
    bool hasWantsLink(const std::string& name) const {
        struct stat status;
        return ::lstat((Root.unitDirectory() + "/multi-user.target.wants/" + name + ".service").c_str(),
                       &status) == 0;
    }
    // The line feeds on both sides make this a match of the whole line: "Requires=First.service"
    // is not found in "Requires=First.service Second.service". The first line of a unit can
    // therefore never match.
    bool hasLine(const std::string& name, const std::string& line) const {
        return unit(name).find("\n" + line + "\n") != std::string::npos;
    }
    // The event-log source's value, or "(none)" when the source is not registered.
    std::string eventSource(const char* name, const char* value) const {
        REGregistry registry(REG_HKEY_LOCAL_MACHINE);
        registry.openKey(EventSources, true);
        // The check comes before the source is opened, so that a source that is not registered
        // gives "(none)", while a registered one lacking the value gives "(missing)" or "-1".
        if (!registry.subKeyExists(name)) {
            return "(none)";
        }
        registry.openKey(name, false);
        // The std::string on the right makes this a comparison of characters, not of pointers.
        // TypesSupported is read as an integer, every other value as a string.
        return value == std::string("TypesSupported") ? std::to_string(registry.readInteger(value, -1))
                                                      : registry.readString(value, "(missing)").c_str();
    }
    // Writes the record directly, so that a test can pair a state with a pid and start time of its
    // choice. The file name is fixed, so this serves only tests whose service is called KOVA.
    void recordState(uint32_t state, pid_t pid, uint64_t startTime) const {
        Root.write("KOVA.state", std::to_string(state) + " " + std::to_string(pid) + " " +
                                     std::to_string(startTime) + " 0 0\n");
    }

    // GoogleTest builds a new fixture for each test, so no test sees the services of another. As a
    // member, the root also outlives the managers made in the test body.
    TestPlatformRoot Root;
};

} // namespace

TEST_F(SDMserviceFixture, InstallingWithABlankInThePathQuotesItEverywhere) {
    SDMserviceManager manager;
    SDMservice* service = manager.createService("KOVA", true);
    // A service only created names itself as its message file.
    EXPECT_EQ("KOVA", eventSource("KOVA", "EventMessageFile"));
    EXPECT_EQ("7", eventSource("KOVA", "TypesSupported"));

    service->setExecutable("/opt/kova bridge/KOVA");
    service->setServiceName("KOVA HL7 Bridge");
    service->setDescription("Carries HL7 messages between LLP and KOVA MS");
    service->setDependencies(names({"Database"}));
    EXPECT_TRUE(hasLine("KOVA", "ExecStart=\"/opt/kova bridge/KOVA\""));
    EXPECT_TRUE(hasLine("KOVA", "X-DisplayName=KOVA HL7 Bridge"));
    EXPECT_TRUE(hasLine("KOVA", "Description=Carries HL7 messages between LLP and KOVA MS"));
    // The dependency was given as a bare name; the unit names it with the .service suffix.
    EXPECT_TRUE(hasLine("KOVA", "Requires=Database.service"));
    EXPECT_TRUE(hasLine("KOVA", "X-StartType=auto"));
    EXPECT_TRUE(hasLine("KOVA", "Environment=KOVA_SERVICE_NAME=KOVA"));
    // The true given to createService shows up twice: as the start type auto and as this link. The
    // reinstall test passes false and expects demand and no link.
    EXPECT_TRUE(hasWantsLink("KOVA"));
    // setExecutable moves the message file from the service's own name to the path, with the same
    // quotes as in ExecStart.
    EXPECT_EQ("\"/opt/kova bridge/KOVA\"", eventSource("KOVA", "EventMessageFile"));
    EXPECT_EQ("7", eventSource("KOVA", "TypesSupported"));

    // A path without blanks stays as it is.
    service->setExecutable("/usr/lib/kova/KOVA");
    EXPECT_TRUE(hasLine("KOVA", "ExecStart=/usr/lib/kova/KOVA"));
    EXPECT_EQ("/usr/lib/kova/KOVA", eventSource("KOVA", "EventMessageFile"));
}

TEST_F(SDMserviceFixture, ReinstallingKeepsTheStartTypeAndTheDependenciesWhenNoneAreGiven) {
    {
        // This manager ends with the block, so the one below has no cached object and must take
        // the start type and the dependencies from the stored unit.
        SDMserviceManager manager;
        SDMservice* service = manager.createService("KOVA", false);
        service->setExecutable("/opt/old/KOVA");
        service->setDependencies(names({"First", "Second"}));
    }
    SDMserviceManager manager;
    ASSERT_TRUE(manager.doesServiceExist("KOVA"));
    SDMservice* service = manager.openService("KOVA");
    service->setExecutable("/opt/new/KOVA");
    service->setServiceName("KOVA");
    service->setDescription("New description");
    // An empty list stands for "none given" and not for "remove them": First and Second from the
    // earlier installation have to survive this call.
    service->setDependencies(COLvector<COLstring>());
    EXPECT_TRUE(hasLine("KOVA", "ExecStart=/opt/new/KOVA"));
    EXPECT_TRUE(hasLine("KOVA", "Requires=First.service Second.service"));
    // systemd's Requires pulls the other units in but does not order them; After makes this
    // service wait for their start. Both lines must therefore carry the same names.
    EXPECT_TRUE(hasLine("KOVA", "After=First.service Second.service"));
    EXPECT_TRUE(hasLine("KOVA", "X-StartType=demand"));
    EXPECT_FALSE(hasWantsLink("KOVA"));
    EXPECT_EQ("/opt/new/KOVA", eventSource("KOVA", "EventMessageFile"));
    // Opening again gives the cached object.
    EXPECT_EQ(service, manager.openService("KOVA"));
}

TEST_F(SDMserviceFixture, CreatingTwiceFailsInTheManagerOrInTheDatabase) {
    SDMserviceManager first;
    first.createService("KOVA", true);
    uint32_t code = 0;
    // The first manager refuses by itself, since it already holds an object of that name. Its text
    // carries no place, so it is compared as it is.
    EXPECT_EQ("KOVA has been created already.", errorOf([&] { first.createService("KOVA", true); }, &code));
    EXPECT_EQ(0x80000100u, code);

    // A second manager has not created anything yet, so the refusal has to come from the database,
    // with the text and code of a system error.
    SDMserviceManager second;
    const std::string description = errorOf([&] { second.createService("KOVA", true); }, &code);
    // Only the texts around the line number are compared, so moving code within the service's
    // source does not break the test.
    EXPECT_EQ(0u, description.find("Trying to CREATE service in SDMservice::SDMservice on line "))
        << description;
    EXPECT_NE(std::string::npos, description.find(" in os/SDMservice.cpp - ")) << description;
    EXPECT_EQ("Trying to CREATE service in SDMservice::SDMservice: The specified service already exists.\r\n",
              withoutPlace(description));
    EXPECT_EQ(1073u, code);
}

TEST_F(SDMserviceFixture, AMissingServiceDoesNotExistAndCannotBeOpened) {
    SDMserviceManager manager;
    EXPECT_FALSE(manager.doesServiceExist("KOVA"));
    // A name that could not be a service's is answered with false as well, not with an error.
    EXPECT_FALSE(manager.doesServiceExist("not a valid name"));
    uint32_t code = 0;
    EXPECT_EQ("Trying to OPEN service in SDMservice::SDMservice: The specified service does not exist as an "
              "installed service.\r\n",
              withoutPlace(errorOf([&] { manager.openService("KOVA"); }, &code)));
    EXPECT_EQ(1060u, code);
    // Reset, because the 1060 left by openService would otherwise satisfy the next check even if
    // deleteService raised nothing.
    code = 0;
    errorOf([&] { manager.deleteService("KOVA"); }, &code);
    EXPECT_EQ(1060u, code);
}

TEST_F(SDMserviceFixture, OnlyARecordedRunningStateWithItsLiveProcessIsRunning) {
    SDMserviceManager manager;
    SDMservice* service = manager.createService("KOVA", true);
    EXPECT_FALSE(service->isRunning());

    ASSERT_TRUE(PLTrecordServiceState("KOVA", PLT_SERVICE_START_PENDING, 0, 0));
    EXPECT_FALSE(service->isRunning());
    // Of the three states recorded here by the same live process, only this one counts as running;
    // the pending states before and after it do not.
    ASSERT_TRUE(PLTrecordServiceState("KOVA", PLT_SERVICE_RUNNING, 0, 0));
    EXPECT_TRUE(service->isRunning());
    ASSERT_TRUE(PLTrecordServiceState("KOVA", PLT_SERVICE_STOP_PENDING, 0, 0));
    EXPECT_FALSE(service->isRunning());

    uint64_t startTime = 0;
    ASSERT_TRUE(PLTprocessStartTime(::getpid(), startTime));
    // Our pid with another start time: the recorded process is gone and its pid reused.
    recordState(PLT_SERVICE_RUNNING, ::getpid(), startTime + 1);
    EXPECT_FALSE(service->isRunning());

    pid_t dead = 0;
    // posix_spawn wants an array of non-const pointers that ends with a null pointer, hence the
    // cast and the last element.
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    ASSERT_EQ(0, ::posix_spawn(&dead, "/bin/true", nullptr, nullptr, argv, environ));
    int status = 0;
    // The child has to be reaped before its pid is recorded: until then it would remain a zombie
    // and its pid would still belong to a process.
    ASSERT_EQ(dead, ::waitpid(dead, &status, 0));
    recordState(PLT_SERVICE_RUNNING, dead, startTime);
    EXPECT_FALSE(service->isRunning());
}

TEST_F(SDMserviceFixture, StopSignalsARunningServiceAndFailsForOneThatDoesNotRun) {
    SDMserviceManager manager;
    SDMservice* service = manager.createService("KOVA", true);
    uint32_t code = 0;
    EXPECT_EQ("Trying to STOP service in SDMservice::stop(): The service has not been started.\r\n",
              withoutPlace(errorOf([&] { service->stop(); }, &code)));
    EXPECT_EQ(1062u, code);

    pid_t child = 0;
    char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("600"), nullptr};
    // The child sleeps far longer than the test needs, so an early end can be put down to the
    // signal.
    ASSERT_EQ(0, ::posix_spawn(&child, "/bin/sleep", nullptr, nullptr, argv, environ));
    uint64_t startTime = 0;
    ASSERT_TRUE(PLTprocessStartTime(child, startTime));
    // The child's real start time is recorded; with another one the service would count as not
    // running and stop() would have nothing to signal.
    recordState(PLT_SERVICE_RUNNING, child, startTime);
    EXPECT_TRUE(service->isRunning());
    service->stop();
    int status = 0;
    // Blocks until the child is gone. Had stop() sent nothing, the sleep would run out and the
    // child would exit normally, which the next check tells apart from SIGTERM.
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_FALSE(service->isRunning());
}

TEST_F(SDMserviceFixture, DeletingRemovesTheUnitItsLinkAndTheEventSource) {
    {
        SDMserviceManager manager;
        manager.createService("KOVA", true)->setExecutable("/opt/kova/KOVA");
        manager.createService("Other", false);
    }
    SDMserviceManager manager;
    manager.deleteService("KOVA");
    EXPECT_FALSE(manager.doesServiceExist("KOVA"));
    EXPECT_EQ("", unit("KOVA"));
    EXPECT_FALSE(hasWantsLink("KOVA"));
    EXPECT_EQ("(none)", eventSource("KOVA", "EventMessageFile"));
    // The other service and its source are untouched.
    EXPECT_TRUE(manager.doesServiceExist("Other"));
    // Other never had an executable set, so its message file is still its own name.
    EXPECT_EQ("Other", eventSource("Other", "EventMessageFile"));

    SDMservice* other = manager.openService("Other");
    other->deleteService();
    EXPECT_FALSE(manager.doesServiceExist("Other"));
    EXPECT_EQ("(none)", eventSource("Other", "EventMessageFile"));
    uint32_t code = 0;
    // The object stays usable after its service is deleted; a second deletion reports the missing
    // service as an error.
    EXPECT_EQ(
        "Trying to uninstall service in SDMservice::deleteService(): The specified service does not exist "
        "as an installed service.\r\n",
        withoutPlace(errorOf([&] { other->deleteService(); }, &code)));
}

TEST_F(SDMserviceFixture, AValueWithAControlByteIsRefused) {
    SDMserviceManager manager;
    SDMservice* service = manager.createService("KOVA", true);
    service->setExecutable("/opt/kova/KOVA");
    // The whole unit is kept and compared at the end, so a refused setter that had written even
    // part of its value would be noticed.
    const std::string before = unit("KOVA");
    uint32_t code = 0;
    // The tab makes the path quoted, and then refused.
    EXPECT_EQ("While changing the executable file for a service to \"/opt/kova\tKOVA\": Invalid argument\r\n",
              withoutPlace(errorOf([&] { service->setExecutable("/opt/kova\tKOVA"); }, &code)));
    // The errno value is combined with a high bit, so the code is not the bare EINVAL.
    EXPECT_EQ(0x20000000u | EINVAL, code);
    EXPECT_EQ("While changing the service display name in SDMservice::setServiceName: Invalid argument\r\n",
              withoutPlace(errorOf([&] { service->setServiceName("KOVA\nExecStartPre=/bin/sh"); })));
    EXPECT_EQ(
        "Call to function ChangeServiceConfig2A failed, can't set Service description: Invalid argument\r\n",
        withoutPlace(errorOf([&] { service->setDescription("line\r\nbreak"); })));
    EXPECT_EQ("While changing the service dependencies in SDMservice::setDependencies: Invalid argument\r\n",
              withoutPlace(errorOf([&] {
                  // One bad name refuses the list as a whole; "ok" must not reach the unit either.
                  service->setDependencies(names({"ok", "not\tok"}));
              })));
    EXPECT_EQ(before, unit("KOVA"));
    EXPECT_EQ("/opt/kova/KOVA", eventSource("KOVA", "EventMessageFile"));
}

TEST(SDMserviceManager, WithoutTheRightToInstallTheManagerCannotBeOpened) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind root";
    }
    TestPlatformRoot root;
    { SDMserviceManager made; }
    // The manager made just before shows that opening works while the directory is writable. Mode
    // 0555 takes away only the write permission, so the refusal below comes from that alone.
    ASSERT_EQ(0, ::chmod(root.unitDirectory().c_str(), 0555));
    uint32_t code = 0;
    EXPECT_EQ("Trying to open Service Control Manager in SDMserviceManager::SDMserviceManager(): Access is "
              "denied.\r\n",
              withoutPlace(errorOf([] { SDMserviceManager manager; }, &code)));
    EXPECT_EQ(5u, code);
    ::chmod(root.unitDirectory().c_str(), 0755);
}
