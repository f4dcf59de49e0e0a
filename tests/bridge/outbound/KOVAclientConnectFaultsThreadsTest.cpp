// Tests of the delivery thread while its peer is down: connect failures come in series (the first
// logged at level 1 and mailed, the rest at level 2), the pause between tries doubles up to the
// longest, and a connect that succeeds ends the series.
#include "KOVAclientTestSupport.h"

#include "KOVAclientThread.h"
#include "KOVAerrorMailer.h"
#include "KOVAlockedSink.h"
#include "TestAiosmtpd.h"

#include <fcntl.h>

namespace {

const std::string Prefix = "Client \"Client 1\"";
const std::string Refused = Prefix + ": Failed connecting with the following error:\n";
const std::string Unanswered = Prefix + ": Timed out trying to connect.";
const std::string Pause = Prefix + ": The connection could not be made; it is tried again in ";

/// A delivery thread whose pauses end at the longest given.
class ShortPauseThread : public KOVAclientThread {
public:
    ShortPauseThread(Configuration* configuration, Client* client, uint32_t longest)
        : KOVAclientThread(configuration, client) {
        setLongestPause(longest);
    }
};

/// A loopback port that takes no more connections: its listen queue is full and nobody accepts,
/// so a connect to it is never answered.
class SilentPeer {
public:
    SilentPeer() {
        Listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, ::bind(Listening, reinterpret_cast<sockaddr*>(&address), sizeof address));
        EXPECT_EQ(0, ::listen(Listening, 0));
        socklen_t length = sizeof address;
        ::getsockname(Listening, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
        // Connections until one is left unanswered: the queue is full then.
        for (int tries = 0; tries < 16; ++tries) {
            const int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            Filling.push_back(connection);
            ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address);
            pollfd wait{connection, POLLOUT, 0};
            if (::poll(&wait, 1, 300) == 0) {
                Full = true;
                break;
            }
        }
    }
    ~SilentPeer() {
        for (int connection : Filling) {
            ::close(connection);
        }
        ::close(Listening);
    }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;

    uint16_t Port = 0;
    bool Full = false;

private:
    int Listening = -1;
    std::vector<int> Filling;
};

class KOVAclientConnectFaultsThreads : public KOVAclientFixture {
protected:
    /// The pauses the log announced after connect failures, from the offset on, in order.
    std::vector<uint32_t> pausesFrom(size_t offset) {
        const std::string text = log();
        std::vector<uint32_t> pauses;
        for (size_t at = text.find(Pause, offset); at != std::string::npos; at = text.find(Pause, at + 1)) {
            pauses.push_back(static_cast<uint32_t>(std::stoul(text.substr(at + Pause.size()))));
        }
        return pauses;
    }
    /// How often the part occurs in the log from the offset on.
    size_t countFrom(const std::string& part, size_t offset) {
        const std::string text = log();
        size_t count = 0;
        for (size_t at = text.find(part, offset); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }
    /// The level-1 entries mailed since the last call that hold the part.
    static size_t mailedWith(const std::string& part) {
        size_t count = 0;
        for (const std::string& entry : KOVAtestMailbox::take()) {
            count += entry.find(part) != std::string::npos;
        }
        return count;
    }
};

TEST_F(KOVAclientConnectFaultsThreads,
       AFailedConnectSeriesIsOneErrorAndItsPausesDoubleUntilAConnectSucceeds) {
    SilentPeer silent;
    ASSERT_TRUE(silent.Full) << "the silent peer's queue never filled";
    const struct {
        const char* Name;
        uint16_t Port;
        std::string Failure;
    } cases[] = {
        {"refused", freeLocalPort(), Refused},
        {"unanswered", silent.Port, Unanswered},
    };
    int number = 0;
    for (const auto& c : cases) {
        {
            COLlocker lock(KOVAconfigurationLock());
            client().setConnectionTimeOut(50);
        }
        peerAt(c.Port);
        const size_t before = log().size();
        KOVAtestMailbox::take();
        const std::string first = KOVAms->deliver("CPA." + std::to_string(++number), messageWithId("MSG1"));
        ShortPauseThread delivering(&Config, &client(), 200);
        delivering.start();
        ASSERT_TRUE(waitForLog(Pause, countInLog(Pause) + 5)) << c.Name;
        // Doubling from ConnectionTimeOut, then held at the longest.
        const std::vector<uint32_t> pauses = pausesFrom(before);
        ASSERT_LE(5u, pauses.size()) << c.Name;
        EXPECT_EQ((std::vector<uint32_t>{50, 100, 200, 200, 200}),
                  std::vector<uint32_t>(pauses.begin(), pauses.begin() + 5))
            << c.Name;
        EXPECT_LE(5u, countFrom(c.Failure, before)) << c.Name;
        // Only the first failure of the series reached the mailer.
        EXPECT_EQ(1u, mailedWith(c.Failure)) << c.Name << "\n" << log();

        // A connect that succeeds ends the series.
        ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
        peerAt(peer.Port);
        ASSERT_TRUE(peer.waitForFrames(1)) << c.Name;
        for (int wait = 0; wait < 500 && exists(first); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(exists(first)) << c.Name;

        // The next failure begins a new series: mailed again, the pause short again.
        peerAt(c.Port);
        const size_t again = log().size();
        KOVAtestMailbox::take();
        KOVAms->deliver("CPA." + std::to_string(++number), messageWithId("MSG2"));
        ASSERT_TRUE(waitForLog(Pause, countInLog(Pause) + 2)) << c.Name;
        delivering.stop();
        const std::vector<uint32_t> restarted = pausesFrom(again);
        ASSERT_LE(2u, restarted.size()) << c.Name;
        EXPECT_EQ(50u, restarted[0]) << c.Name;
        EXPECT_EQ(100u, restarted[1]) << c.Name;
        EXPECT_EQ(1u, mailedWith(c.Failure)) << c.Name;
    }
}

/// The mailer of the test below, which the service log's error entries reach.
std::atomic<KOVAerrorMailer*> TestMailer{nullptr};
void mailToTestMailer(const COLstring& entry) { TestMailer.load()->mailError(entry); }

TEST_F(KOVAclientConnectFaultsThreads, APeerDownForTwentySecondsWithAFileWaitingSendsOneErrorMail) {
    aiosmtpd::AiosmtpdServer server;
    const unsigned short port = server.port();
    ASSERT_NE(0, port) << "aiosmtpd did not start";
    {
        COLlocker lock(KOVAconfigurationLock());
        ErrorMailerConfiguration& mailer = Config.errorMailer();
        mailer.setSendEmailOnErrorFlag(true);
        mailer.setOutgoingMailServerAddress("127.0.0.1");
        mailer.setOutgoingMailServerPort(port);
        mailer.setEmailUserName("");
        mailer.setSenderEmailAddress("kova@example.org");
        mailer.setNotifyErrorEmailAddressList("ops@example.org");
        mailer.setMaximumEmailReportedError(0); // no limit, as by default
        client().setConnectionTimeOut(3000);    // the default
    }
    COLstring mailerErrors;
    KOVAlockedSink mailerSink{mailerErrors};
    COLostream mailerLog{mailerSink};
    KOVAerrorMailer::setConfiguration(&Config);
    auto mailer = std::make_unique<KOVAerrorMailer>(&mailerLog);
    TestMailer = mailer.get();
    KOVAlog::setErrorHandler(&mailToTestMailer);

    peerAt(freeLocalPort());
    const std::string path = KOVAms->deliver("CPA.1", messageWithId("MSG1"));
    KOVAclientThread delivering(&Config, &client());
    delivering.start();
    std::this_thread::sleep_for(std::chrono::seconds(20));
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    peerAt(peer.Port);
    // The next try comes within the longest pause.
    for (int wait = 0; wait < 700 && exists(path); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    delivering.stop();
    EXPECT_FALSE(exists(path));
    EXPECT_LE(3u, countInLog(Refused)) << log();

    // Every mail queued is sent (or given up) once the mailer goes.
    KOVAlog::setErrorHandler(&KOVAtestMailbox::receive);
    TestMailer = nullptr;
    mailer.reset();
    KOVAerrorMailer::setConfiguration(nullptr);
    EXPECT_EQ("", std::string(mailerErrors.c_str(), mailerErrors.size()));
    const std::string mail = server.mail(1);
    EXPECT_NE(std::string::npos, mail.find("Failed connecting with the following error:")) << mail;
    EXPECT_EQ("", server.file("mail.2")) << server.file("mail.2");
}

} // namespace
