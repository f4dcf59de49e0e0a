// The error mailer against a real SMTP server (aiosmtpd on 127.0.0.1): error entries of the service
// log, the limit and its count, the test mail, the recipient list, failures and many threads at once.
#include "COLlocker.h"
#include "COLostream.h"
#include "Configuration.h"
#include "KOVAerrorMailer.h"
#include "KOVAlockedSink.h"
#include "KOVAtestLog.h"
#include "NETsocketDispatcher.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TestAiosmtpd.h"
#include "TestLoopback.h"
#include "TestTlsCertificates.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using aiosmtpd::contains;

struct FreshRegistry {
    FreshRegistry() { TREnamespace::shutdown(); }
    ~FreshRegistry() { TREnamespace::shutdown(); }
};

/// The mailer under test, which the service log's error entries reach.
std::atomic<KOVAerrorMailer*> TestMailer{nullptr};
void mailToTestMailer(const COLstring& entry) { TestMailer.load()->mailError(entry); }

class KOVAerrorMailerThreads : public KOVAlogFixture {
protected:
    void SetUp() override {
        KOVAlogFixture::SetUp();
        Directory.write("Installation.conf", "DefaultKeyStorePassword=mossfern\n"
                                             "DefaultServiceKey=k7w4q9\n"
                                             "DefaultServiceSeed=740385617294058316927340\n");
        {
            COLlocker lock(KOVAconfigurationLock());
            Record.initialize(Root.instance());
            Record.setDefaults();
        }
        KOVAerrorMailer::setConfiguration(&Record);
        Mailer = std::make_unique<KOVAerrorMailer>(&ErrorStream);
        TestMailer = Mailer.get();
        KOVAlog::setErrorHandler(&mailToTestMailer);
        KOVAlog::instance().attach(LogStream);
    }
    void TearDown() override {
        finish();
        KOVAerrorMailer::setConfiguration(nullptr);
        KOVAlogFixture::TearDown();
    }

    /// Mail on, to the server at port, as "kova@example.org".
    void settings(unsigned short port, const char* recipients = "ops@example.org", unsigned int limit = 0,
                  const char* password = "") {
        COLlocker lock(KOVAconfigurationLock());
        ErrorMailerConfiguration& mailer = Record.errorMailer();
        mailer.setSendEmailOnErrorFlag(true);
        mailer.setOutgoingMailServerAddress("127.0.0.1");
        mailer.setOutgoingMailServerPort(port);
        mailer.setEmailUserName(*password ? "user" : "");
        mailer.setEmailPassword(password);
        mailer.setSenderEmailAddress("kova@example.org");
        mailer.setNotifyErrorEmailAddressList(recipients);
        mailer.setMaximumEmailReportedError(limit);
        mailer.setCountOfErrorEmail(0);
    }
    unsigned int count() {
        COLlocker lock(KOVAconfigurationLock());
        return Record.errorMailer().countOfErrorEmail();
    }
    /// Waits until every mail queued has been sent; gives what the mailer's error log holds.
    std::string finish() {
        KOVAlog::setErrorHandler(&KOVAtestMailbox::receive);
        TestMailer = nullptr;
        Mailer.reset();
        return std::string(ErrorText.c_str(), ErrorText.size());
    }

    FreshRegistry Registry;
    TRErootInstance Root;
    Configuration Record;
    COLstring ErrorText;
    KOVAlockedSink ErrorSink{ErrorText};
    COLostream ErrorStream{ErrorSink};
    KOVAtestSink LogSink;
    COLostream LogStream{LogSink};
    std::unique_ptr<KOVAerrorMailer> Mailer;
};

TEST_F(KOVAerrorMailerThreads, EachErrorEntryIsMailedWithItsWholeText) {
    AiosmtpdServer server;
    const unsigned short port = server.port();
    ASSERT_NE(0, port) << "aiosmtpd did not start";
    settings(port);
    KOVAlog::instance().write(1, "Client \"lab\": failed\nsecond line");
    KOVAlog::instance().write(2, "Client \"lab\": progress, never mailed");
    EXPECT_EQ("", finish());
    const std::string mail = server.mail(1);
    EXPECT_EQ(0u, mail.find("TLS no\nAUTH none\nFROM kova@example.org\nRCPT ops@example.org\n\n")) << mail;
    EXPECT_TRUE(contains(mail, "\r\nSubject: Morvane KOVA Service Error\r\n\r\n" + header() +
                                   "\r\nClient \"lab\": failed\r\nsecond line"))
        << mail;
    EXPECT_EQ("", server.file("mail.2"));
    EXPECT_EQ(1u, count());
}

TEST_F(KOVAerrorMailerThreads, PasswordGoesOnlyOverStartTls) {
    const TestTlsCertificates& certificates = TestTlsCertificates::instance();
    AiosmtpdServer server(certificates.ServerCert, certificates.ServerKey);
    const unsigned short port = server.port();
    ASSERT_NE(0, port) << "aiosmtpd did not start: " << server.file("server.log");
    settings(port, "ops@example.org", 0, "secret");
    KOVAlog::instance().write(1, "Server \"in\": refused");
    EXPECT_EQ("", finish());
    const std::string mail = server.mail(1);
    EXPECT_EQ(0u, mail.find("TLS yes\nAUTH user\nFROM kova@example.org\nRCPT ops@example.org\n\n")) << mail;
    EXPECT_TRUE(contains(mail, "\r\nServer \"in\": refused")) << mail;
}

TEST_F(KOVAerrorMailerThreads, LimitStopsTheErrorMailsButNotTheTestMail) {
    AiosmtpdServer server;
    const unsigned short port = server.port();
    ASSERT_NE(0, port) << "aiosmtpd did not start";
    settings(port, "ops@example.org", 3);
    for (int i = 1; i <= 5; ++i) {
        KOVAlog::instance().write(1, ("error " + std::to_string(i)).c_str());
    }
    EXPECT_EQ(3u, count());
    Mailer->sendTestEmail();
    EXPECT_EQ(3u, count());
    EXPECT_EQ("", finish());
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(contains(server.mail(i), "\r\nerror " + std::to_string(i))) << server.mail(i);
    }
    const std::string test = server.mail(4);
    EXPECT_TRUE(contains(test,
                         "\r\nSubject: Morvane KOVA Service Test\r\n\r\n"
                         "This is a test email sent by Morvane KOVA Service.\r\n\r\n"
                         "If an error occurs while the service is running, an email will be sent to this "
                         "address with the error message in the body.\r\n"))
        << test;
    EXPECT_EQ("", server.file("mail.5"));
}

TEST_F(KOVAerrorMailerThreads, FlagOffMailsNothing) {
    settings(freeLocalPort());
    {
        COLlocker lock(KOVAconfigurationLock());
        Record.errorMailer().setSendEmailOnErrorFlag(false);
    }
    KOVAlog::instance().write(1, "an error");
    Mailer->sendTestEmail();
    // Had anything been queued, the closed port would have been reported.
    EXPECT_EQ("", finish());
    EXPECT_EQ(0u, count());
}

TEST_F(KOVAerrorMailerThreads, RecipientListIsSplitAtCommas) {
    AiosmtpdServer server;
    const unsigned short port = server.port();
    ASSERT_NE(0, port) << "aiosmtpd did not start";
    // The server reads the envelope's addresses without their blanks; the header shows the
    // recipients as given.
    const struct {
        const char* list;
        const char* rcpt;
        const char* to;
    } cases[] = {
        {" a@x.org, b@y.org ,c@z.org", "RCPT a@x.org\nRCPT b@y.org\nRCPT c@z.org\n\n",
         "\r\nTo:  a@x.org, b@y.org, c@z.org\r\n"},
        {"a@x.org,,b@y.org", "RCPT a@x.org\nRCPT b@y.org\n\n", "\r\nTo: a@x.org, b@y.org\r\n"},
        {"a@x.org,", "RCPT a@x.org\n\n", "\r\nTo: a@x.org\r\n"},
        {", a@x.org", "RCPT a@x.org\n\n", "\r\nTo: a@x.org\r\n"}, // an empty first piece goes too
    };
    int n = 0;
    for (const auto& c : cases) {
        settings(port, c.list);
        KOVAlog::instance().write(1, c.list);
        const std::string mail = server.mail(++n);
        EXPECT_TRUE(contains(mail, "FROM kova@example.org\n" + std::string(c.rcpt))) << c.list << "\n"
                                                                                     << mail;
        EXPECT_TRUE(contains(mail, c.to)) << c.list << "\n" << mail;
    }
    EXPECT_EQ("", finish());
}

TEST_F(KOVAerrorMailerThreads, EmptyRecipientListQueuesNothing) {
    settings(freeLocalPort(), "");
    KOVAlog::instance().write(1, "an error");
    EXPECT_EQ(0u, count());
    settings(freeLocalPort(), " , ");
    Mailer->sendTestEmail();
    EXPECT_EQ("The mail \"Morvane KOVA Service Error\" was not sent: the list of recipients is empty.\n"
              "The mail \"Morvane KOVA Service Test\" was not sent: the list of recipients is empty.\n",
              finish());
}

TEST_F(KOVAerrorMailerThreads, UnreachableServerIsReportedOnlyInTheMailersLog) {
    settings(freeLocalPort());
    KOVAlog::instance().write(1, "an error");
    const std::string errors = finish();
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(1u, count()); // queued, so counted
    // The service log holds the one entry that was mailed, nothing of the failure.
    EXPECT_EQ(header() + "\r\nan error\r\n", LogSink.Text);
}

TEST_F(KOVAerrorMailerThreads, ManyThreadsNeverPassTheLimit) {
    AiosmtpdServer server;
    const unsigned short port = server.port();
    ASSERT_NE(0, port) << "aiosmtpd did not start";
    settings(port, "ops@example.org", 5);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                KOVAlog::instance().write(1, ("thread " + std::to_string(t)).c_str());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(5u, count());
    EXPECT_EQ("", finish());
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE(contains(server.mail(i), "Subject: Morvane KOVA Service Error")) << i;
    }
    EXPECT_EQ("", server.file("mail.6"));
}

// A failed start waits for its mails before the process ends; a server that takes the connection
// and never answers holds that wait no longer than the reply time-out.
TEST_F(KOVAerrorMailerThreads, FlushingTheOneMailerWaitsUntilItsMailIsGivenUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint16_t port = 0;
    const int silent = listenLocal(&port);
    settings(port);
    // In a process of its own, where the one mailer is built here; nothing of it runs at _Exit.
    EXPECT_EXIT(
        {
            KOVAerrorMailer& mailer = KOVAerrorMailer::instance();
            mailer.setReplyTimeout(1000);
            mailer.mailError("an error");
            KOVAerrorMailer::flushInstance();
            const std::string errors = Directory.read("SmtpEmailErrorLog.txt");
            std::_Exit(contains(errors, "The SMTP server did not reply within 1 seconds.") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    ::close(silent);
}

TEST_F(KOVAerrorMailerThreads, AFullQueueDropsTheMailUncountedAndSaysSo) {
    uint16_t port = 0;
    const int silent = listenLocal(&port);
    settings(port);
    Mailer->setEndWait(200);
    for (int i = 0; i < 200; ++i) {
        KOVAlog::instance().write(1, "an error");
    }
    EXPECT_EQ(100u, count());
    Mailer->sendTestEmail();
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        expected +=
            "The mail \"Morvane KOVA Service Error\" was not sent: the queue holds 100 mails already.\n";
    }
    expected += "The mail \"Morvane KOVA Service Test\" was not sent: the queue holds 100 mails already.\n";
    expected += "\n100 mails were not sent: the queue ended before the SMTP server took them.\n\n";
    EXPECT_EQ(expected, finish());
    ::close(silent);
}

// What the one mailer's error log holds once 5 mails to a silent server were given up.
const char* const FiveNotSent =
    "\n5 mails were not sent: the queue ended before the SMTP server took them.\n\n";
/// The executable directory of the process, for its last look at the mailer's error log.
const TestExecutableDirectory* LastDirectory = nullptr;
/// Ends the process with 0 when the mailer's error log holds FiveNotSent alone.
[[noreturn]] void exitWithTheLogChecked() {
    std::_Exit(LastDirectory->read("SmtpEmailErrorLog.txt") == FiveNotSent ? 0 : 1);
}

// A stop (the exit) and a failed start (flushInstance) once waited for every queued mail, each up
// to the reply time-out: a server that takes the connection and never answers held the process
// for minutes. Both give the mails up after the end wait and count them in the error log.
TEST_F(KOVAerrorMailerThreads, TheEndOfTheOneMailerGivesUpWhatASilentServerHolds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint16_t port = 0;
    const int silent = listenLocal(&port);
    settings(port);
    const struct {
        const char* Name;
        bool Flush;
    } cases[] = {{"failed start", true}, {"stop", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer fails an exit with threads still running.
        if (!c.Flush) {
            continue;
        }
#endif
        // In a process of its own, where the one mailer is built here, after the network thread's
        // dispatcher as in the service; the log is read after the mailer's end at exit.
        EXPECT_EXIT(
            {
                NETsocketDispatcher::instance();
                LastDirectory = &Directory;
                std::atexit(exitWithTheLogChecked);
                KOVAerrorMailer& mailer = KOVAerrorMailer::instance();
                // Long enough that only the end can have given the mails up.
                mailer.setReplyTimeout(20000);
                mailer.setEndWait(300);
                for (int i = 0; i < 5; ++i) {
                    mailer.mailError("an error");
                }
                if (c.Flush) {
                    KOVAerrorMailer::flushInstance();
                    exitWithTheLogChecked();
                }
                std::exit(2);
            },
            testing::ExitedWithCode(0), "");
    }
    ::close(silent);
}

TEST(KOVAerrorMailerInstanceThreads, FirstUseEmptiesTheErrorLogFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a process of its own, where the mailer has not been used yet.
    TestExecutableDirectory directory;
    directory.write("SmtpEmailErrorLog.txt", "from an earlier run\n");
    EXPECT_EXIT(
        {
            std::thread([] { KOVAerrorMailer::instance(); }).join();
            KOVAerrorMailer::instance();
            std::_Exit(directory.read("SmtpEmailErrorLog.txt").empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ("from an earlier run\n", directory.read("SmtpEmailErrorLog.txt"));
}

} // namespace
