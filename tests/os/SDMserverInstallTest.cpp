// Tests of the service host's installation and removal: texts, unit contents, running services.
#include "SDMserverTestSupport.h"

#include "PLTservice.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace SDMserverTest;

namespace {

// Runs the test program for an installation step and returns its standard output.
std::string runStep(const TestPlatformRoot& root, const std::vector<std::string>& arguments) {
    ServerChild step(root, arguments);
    EXPECT_EQ(0u, step.waitForExit()) << step.Error.text();
    EXPECT_EQ("", afterPid(step.Error.text()));
    return step.Output.text();
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Polls the condition until it holds, for the tests' patience at most.
template <class Condition>
bool waitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(SDMserverInstallThreads, InstallReinstallAndUninstallWithTheirTexts) {
    TestPlatformRoot root;
    const std::string unit = "systemd/system/SDMtest.service";

    EXPECT_EQ("Uninstall the service...\nService does not exist!\n", runStep(root, {"uninstall"}));

    EXPECT_EQ("Installing service...\nService installed.\n", runStep(root, {"install", "demand"}));
    std::string text = root.read(unit);
    EXPECT_TRUE(holds(text, "ExecStart=" + std::string(SDM_TEST_SERVER))) << text;
    EXPECT_TRUE(holds(text, "Description=The service of the tests")) << text;
    EXPECT_TRUE(holds(text, "X-DisplayName=")) << text;
    EXPECT_TRUE(holds(text, "X-StartType=demand")) << text;
    EXPECT_FALSE(holds(text, "Requires=")) << text;
    // A failed or killed service comes back by itself.
    EXPECT_TRUE(holds(text, "\nRestart=on-failure\nRestartSec=5\n")) << text;

    // Dependencies are replaced; the start type stays as it was installed.
    EXPECT_EQ("Installing service...\nService re-installed.\n",
              runStep(root, {"install", "auto", "network.target"}));
    text = root.read(unit);
    EXPECT_TRUE(holds(text, "X-StartType=demand")) << text;
    EXPECT_TRUE(holds(text, "Requires=network.target")) << text;

    EXPECT_EQ("Uninstall the service...\nService uninstalled.\n", runStep(root, {"uninstall"}));
    EXPECT_EQ("", root.read(unit));
    EXPECT_EQ("Uninstall the service...\nService does not exist!\n", runStep(root, {"uninstall"}));
}

TEST(SDMserverInstallThreads, ReinstallAndUninstallTellARunningServiceToStop) {
    TestPlatformRoot root;
    const std::map<std::string, std::string> asService = {{"KOVA_SERVICE_NAME", "SDMtest"}};
    runStep(root, {"install", "demand"});
    {
        ServerChild service(root, {"service"}, asService);
        ASSERT_TRUE(service.Output.waitFor("onRun waiting\n"));
        EXPECT_EQ("Installing service...\n"
                  "Service is running, stopping it...\n"
                  "Stopped.  You will need to restart the server.\n"
                  "Service re-installed.\n",
                  runStep(root, {"install", "demand"}));
        EXPECT_EQ(0u, service.waitForExit());
        EXPECT_TRUE(service.Output.waitFor("runService returned true\n"));
    }
    {
        ServerChild service(root, {"service"}, asService);
        ASSERT_TRUE(service.Output.waitFor("onRun waiting\n"));
        EXPECT_EQ("Uninstall the service...\n"
                  "Service is running.  Stopping service...Service stopped.\n"
                  "Service uninstalled.\n",
                  runStep(root, {"uninstall"}));
        EXPECT_EQ(0u, service.waitForExit());
    }
    EXPECT_EQ("", root.read("systemd/system/SDMtest.service"));
}


// A service that is starting or stopping is stopped all the same, and the step goes on only once
// its process has ended: "stopped" never comes while it still runs.
TEST(SDMserverInstallThreads, ReinstallAndUninstallWaitForTheEndOfAServiceStartingOrStopping) {
    struct Case {
        const char* What;
        const char* Behaviour;
        const char* Ready;   // the line once it is where the case wants it
        bool AlreadyStopping; // it has been sent its stop before the step
        std::vector<std::string> Step;
        std::string Output;
    };
    const std::string reinstall = "Installing service...\n"
                                  "Service is running, stopping it...\n"
                                  "Stopped.  You will need to restart the server.\n"
                                  "Service re-installed.\n";
    const std::string uninstall = "Uninstall the service...\n"
                                  "Service is running.  Stopping service...Service stopped.\n"
                                  "Service uninstalled.\n";
    const Case cases[] = {
        {"removal while it starts", "quietinit", "", false, {"uninstall"}, uninstall},
        {"removal of a slow stop", "long", "onRun waiting\n", false, {"uninstall"}, uninstall},
        {"removal while it stops", "long", "onRun waiting\n", true, {"uninstall"}, uninstall},
        {"reinstall while it stops", "long", "onRun waiting\n", true, {"install", "demand"}, reinstall},
    };
    const std::map<std::string, std::string> asService = {{"KOVA_SERVICE_NAME", "SDMtest"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.What);
        TestPlatformRoot root;
        runStep(root, {"install", "demand"});
        ServerChild service(root, {"service", test.Behaviour}, asService);
        const pid_t pid = service.pid();
        ASSERT_GT(pid, 0);
        if (*test.Ready != 0) {
            ASSERT_TRUE(service.Output.waitFor(test.Ready));
        } else {
            // Started, and said so, before its quiet start.
            ASSERT_TRUE(waitUntil([&] { return holds(root.read("SDMtest.state"), "2 " + std::to_string(pid)); }));
        }
        if (test.AlreadyStopping) {
            service.signal(SIGTERM);
            ASSERT_TRUE(waitUntil([&] { return holds(root.read("SDMtest.state"), "3 " + std::to_string(pid)); }));
        }
        EXPECT_EQ(test.Output, runStep(root, test.Step));
        // Gone, not merely told: a zombie child has ended.
        uint64_t startTime = 0;
        EXPECT_FALSE(PLTprocessStartTime(pid, startTime)) << "the service's process still runs";
        service.waitForExit();
    }
}

} // namespace
