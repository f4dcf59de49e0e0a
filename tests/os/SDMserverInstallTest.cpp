// Tests of the service host's installation and removal: texts, unit contents, running services.
#include "SDMserverTestSupport.h"

#include <gtest/gtest.h>
#include <string>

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

} // namespace
