// Tests of how KOVA MS's stop and removal commands are judged: `net stop` and the service
// wrappers' -uninstall, answering as the test chooses in a copied installation tree.
#include "KOVAmsCommandAnswers.h"
#include "KOVAmsServiceTestSupport.h"

namespace {

using KOVAmsCommandThreads = KOVAmsServiceTest;

const char* const NoError = "<no error>";

} // namespace

// A stop that could not stop the service once passed for a stop: `net`'s answer was never read.
// `net` ends with exit code 2 for a service that is not running or not installed as well, so
// only its words tell those, which are no error, from a failure.
TEST_F(KOVAmsCommandThreads, AStopFailsUnlessNetStoppedTheServiceOrFoundItNotRunningOrNotInstalled) {
    const struct {
        const char* Name;
        const char* Output;
        int ExitCode;
        const char* Error;
    } cases[] = {
        {"stopped", "The KOVA MS Client service was stopped successfully.\n", 0, NoError},
        {"stopped, in silence", "", 0, NoError},
        {"not started", "The KOVA MS Client service is not started.\n", 2, NoError},
        {"not installed", "The service name is invalid.\n", 2, NoError},
        {"could not be stopped", "The KOVA MS Client service could not be stopped.\n", 2,
         "KOVA MS Sender: KOVA MS Sender could not be stopped:\n"
         "The KOVA MS Client service could not be stopped.\n (80000501)"},
        {"a system error", "Trying to open Service Control Manager\nRead-only file system\n", 2,
         "KOVA MS Sender: KOVA MS Sender could not be stopped:\n"
         "Trying to open Service Control Manager\nRead-only file system\n (80000501)"},
        {"another service not started", "The Jakarta Tomcat service is not started.\n", 2,
         "KOVA MS Sender: KOVA MS Sender could not be stopped:\n"
         "The Jakarta Tomcat service is not started.\n (80000501)"},
        {"a failure in silence", "", 1, "KOVA MS Sender: KOVA MS Sender could not be stopped:\n (80000501)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        KOVAmsCommandAnswers net(Tree.path(), "net",
                                 {{{"stop", "KOVA MS Client"}, test.Output, test.ExitCode}});
        EXPECT_EQ(test.Error, errorOf([&] { Sender->senderStop(); }));
    }
    std::string expected;
    for (size_t index = 0; index < std::size(cases); ++index) {
        expected += "net\tstop\tKOVA MS Client\n";
    }
    EXPECT_EQ(expected, calls());
}

// A removal that the wrapper refused once printed "KOVA MS uninstalled!" over a unit and a host
// that were still there. Only exit code 0 with one of the wrapper's two success lines removes.
TEST_F(KOVAmsCommandThreads, AnUninstallFailsUnlessTheWrapperRemovedTheServiceOrFoundNone) {
    const std::string staysInstalled =
        "The service KOVA MS Client could not be stopped; it stays installed.\n";
    const struct {
        const char* Name;
        std::string Output;
        int ExitCode;
        std::string Error;
    } cases[] = {
        {"removed", "The service was removed.\n", 0, NoError},
        {"not installed", "The service is not installed.\n", 0, NoError},
        {"could not be stopped", staysInstalled, 1,
         "KOVA MS Sender: KOVA MS Sender could not be uninstalled:\n" + staysInstalled + " (80000101)"},
        {"silent", "", 0, "KOVA MS Sender: KOVA MS Sender could not be uninstalled:\n (80000101)"},
        {"removed, then failed", "The service was removed.\n", 1,
         "KOVA MS Sender: KOVA MS Sender could not be uninstalled:\nThe service was removed.\n (80000101)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        KOVAmsCommandAnswers wrapper(Tree.path(), "jdk1.4/bin/client.exe",
                                     {{{"-uninstall", "KOVA MS Client"}, test.Output, test.ExitCode}});
        EXPECT_EQ(test.Error, errorOf([&] { Sender->senderUninstall(); }));
    }
}

// The wrapper stops the service itself before it removes it: a failed `net stop` does not keep
// it from trying, and both failures reach the caller in one error.
TEST_F(KOVAmsCommandThreads, AnUninstallRunsTheWrapperAfterAFailedStopAndTellsBothFailures) {
    const std::string notStopped = "The Jakarta Tomcat service could not be stopped.\n";
    const std::string staysInstalled =
        "The service Jakarta Tomcat could not be stopped; it stays installed.\n";
    KOVAmsCommandAnswers net(Tree.path(), "net", {{{"stop", "Jakarta Tomcat"}, notStopped, 2}});
    {
        KOVAmsCommandAnswers wrapper(Tree.path(), "tomcat4.0.4/bin/tomcat.exe",
                                     {{{"-uninstall", "Jakarta Tomcat"}, staysInstalled, 1}});
        EXPECT_EQ("KOVA MS Receiver: KOVA MS Receiver could not be stopped:\n" + notStopped +
                      "KOVA MS Receiver: KOVA MS Receiver could not be uninstalled:\n" + staysInstalled +
                      " (80000501)",
                  errorOf([&] { Receiver->receiverUninstall(); }));
    }
    // The real wrapper, which finds nothing installed: the stop's failure alone.
    EXPECT_EQ("KOVA MS Receiver: KOVA MS Receiver could not be stopped:\n" + notStopped + " (80000501)",
              errorOf([&] { Receiver->receiverUninstall(); }));
    EXPECT_EQ("net\tstop\tJakarta Tomcat\ntomcat.exe\t-uninstall\tJakarta Tomcat\n"
              "net\tstop\tJakarta Tomcat\ntomcat.exe\t-uninstall\tJakarta Tomcat\n",
              calls());
}
