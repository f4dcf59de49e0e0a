// Tests of how the delivery thread picks its files and carries them through faults: the order they
// were made in, files still being written, connections that fail before the answer, messages
// larger than a connection's queue, and peers that read slowly.
#include "KOVAclientTestSupport.h"

#include "KOVAclientConnection.h"
#include "KOVAclientThread.h"

#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

class KOVAclientDeliveryThreads : public KOVAclientFixture {
protected:
    /// A thread for client 0.
    std::unique_ptr<KOVAclientThread> thread() {
        return std::make_unique<KOVAclientThread>(&Config, &client());
    }
    /// Waits until the file is gone; false after the seconds.
    bool waitUntilGone(const std::string& path, int seconds = 20) {
        for (int wait = 0; wait < seconds * 100 && exists(path); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !exists(path);
    }
};

const std::string Prefix = "Client \"Client 1\"";

TEST(KOVAclientNameOrder, DigitRunsCompareAsNumbers) {
    const struct {
        const char* Left;
        const char* Right;
        bool Before;
    } cases[] = {
        {"Local.Local.99", "Local.Local.100", true},
        {"Local.Local.100", "Local.Local.99", false},
        {"a9b2", "a9b10", true},
        {"a10", "b9", true},
        {"a", "a1", true},   // a prefix first
        {"a01", "a1", true}, // equal as numbers: the bytes decide
        {"a1", "a01", false},
        {"a007", "a7x", true},
        {"B", "a", true}, // byte order, case counts
        {"same", "same", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Before, KOVAclientThread::isNameBefore(c.Left, c.Right)) << c.Left << " " << c.Right;
    }
}

TEST_F(KOVAclientDeliveryThreads, FilesMadeWithinOneSecondGoInTheOrderTheyWereMade) {
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    peerAt(peer.Port);
    // All five within one second of the clock, where whole seconds cannot tell them apart and the
    // listing gives "...100" before "...98".
    while (std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
                   .count() %
               1000 >=
           100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<std::string> sent;
    for (int number = 98; number <= 102; ++number) {
        sent.push_back(messageWithId("SEQ-" + std::to_string(number)));
        KOVAms->deliver("CPA." + std::to_string(number), sent.back());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    auto delivering = thread();
    delivering->start();
    ASSERT_TRUE(peer.waitForFrames(5));
    delivering->stop();
    EXPECT_EQ(sent, peer.frames());
}

TEST_F(KOVAclientDeliveryThreads, AFileIsTakenOnlyOnceItsLastWriteIsASecondOld) {
    auto delivering = thread();
    const std::string directory = KOVAms->receiverIncomingDirectory();
    const struct {
        long long Shift; // seconds from now to the file's last write
        bool Taken;
    } cases[] = {
        {0, false}, {-10, true}, {3600, true}, // from another clock, not from a writer now
    };
    for (const auto& c : cases) {
        const std::string path = KOVAms->deliver("CPA.1", messageWithId("MSG1"));
        timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec += c.Shift;
        times[1] = times[0];
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
        EXPECT_EQ(c.Taken ? "CPA.1" : "",
                  std::string(delivering->findNextIncomingFile(directory.c_str()).c_str()))
            << c.Shift;
        ::unlink(path.c_str());
    }
}

TEST_F(KOVAclientDeliveryThreads, AFileWrittenInTwoPartsHalfASecondApartIsDeliveredWhole) {
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    peerAt(peer.Port);
    auto delivering = thread();
    delivering->start();
    const std::string first = messageWithId("PART-1");
    const std::string second = "NTE|1|" + std::string(3800, 'n') + "\r";
    const std::string path = incoming("CPA.inplace");
    const int file = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(ssize_t(first.size()), ::write(file, first.data(), first.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(ssize_t(second.size()), ::write(file, second.data(), second.size()));
    ::close(file);
    ASSERT_TRUE(peer.waitForFrames(1));
    ASSERT_TRUE(waitUntilGone(path));
    delivering->stop();
    EXPECT_EQ((std::vector<std::string>{first + second}), peer.frames());
}

TEST_F(KOVAclientDeliveryThreads, AConnectionThatFailsBeforeTheAnswerSendsTheFileAgain) {
    const struct {
        size_t Closes; // connections the peer closes after reading the frame, before it answers
    } cases[] = {{1}, {3}};
    int number = 0;
    for (const auto& c : cases) {
        const size_t closes = c.Closes;
        ScriptedPeer peer([&](const std::string& message, size_t count) {
            return count < closes ? std::string(ScriptedPeer::CloseConnection) : ackOf(message);
        });
        peerAt(peer.Port);
        const std::string message = messageWithId("MSG" + std::to_string(++number));
        const std::string path = KOVAms->deliver("CPA." + std::to_string(number), message);
        KOVAtestMailbox::take();
        std::vector<size_t> pausesBefore;
        for (size_t retry = 0; retry < 4; ++retry) {
            pausesBefore.push_back(
                countInLog(Prefix +
                           ": The connection failed before an answer came; the message is sent "
                           "again in " +
                           std::to_string(20 << retry) + " ms."));
        }
        const size_t errorsBefore =
            countInLog(Prefix + ": Error while trying to send a message:\nThe connection "
                                "was lost.");
        auto delivering = thread();
        delivering->start();
        ASSERT_TRUE(waitUntilGone(path)) << closes;
        delivering->stop();
        EXPECT_FALSE(exists(path + ".Error")) << closes;
        EXPECT_EQ(std::vector<std::string>(closes + 1, message), peer.frames()) << closes;
        // Every failure is logged; only the first at level 1, so it is mailed once.
        EXPECT_EQ(errorsBefore + closes, countInLog(Prefix + ": Error while trying to send a message:\nThe "
                                                             "connection was lost."))
            << closes;
        size_t mailed = 0;
        for (const std::string& entry : KOVAtestMailbox::take()) {
            mailed += entry.find("The connection was lost.") != std::string::npos;
        }
        EXPECT_EQ(1u, mailed) << closes;
        // The pause starts at PollTime (20 ms) and doubles.
        const std::string pause =
            Prefix + ": The connection failed before an answer came; the message is sent again in ";
        for (size_t retry = 0; retry < 4; ++retry) {
            const std::string entry = pause + std::to_string(20 << retry) + " ms.";
            EXPECT_EQ((retry < closes ? 1u : 0u) + pausesBefore[retry], countInLog(entry))
                << closes << " " << retry;
        }
    }
}

TEST_F(KOVAclientDeliveryThreads, AHundredMiBMessageGoesOutInPiecesWithinTheQueueCap) {
    // The message's contents are not written to the log.
    KOVAlog::instance().setLevel(2);
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    peerAt(peer.Port);
    {
        // The peer copies the frame a few times before it answers.
        COLlocker lock(KOVAconfigurationLock());
        client().setAckTimeOut(60000);
    }
    const std::string message = messageWithId("BIG") + "NTE|1|" + std::string(100u << 20, 'x') + "\r";
    const std::string path = KOVAms->deliver("CPA.big", message);
    auto delivering = thread();
    delivering->start();
    ASSERT_TRUE(waitUntilGone(path, 120));
    delivering->stop();
    EXPECT_FALSE(exists(path + ".Error")) << log();
    ASSERT_EQ(1u, peer.frameCount());
    EXPECT_TRUE(peer.frames()[0] == message);
    EXPECT_LE(delivering->connection().peakQueuedOutput(), NETconnection::DefaultMaxPendingOutput);
    EXPECT_LE(delivering->connection().peakQueuedOutput(), 2 * LLPclient::PieceSize);
}

/// A peer that reads a frame slowly at first (SlowBytes at 64 KiB every 16 ms, about 4 MB a
/// second), then at full speed, answers every frame it completes with AA, and counts them.
class SlowReadingPeer {
public:
    explicit SlowReadingPeer(size_t slowBytes) : SlowBytes(slowBytes) {
        Listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Small, and set before listening: the socket buffers cannot hide how slowly it reads.
        const int size = 64 * 1024;
        ::setsockopt(Listening, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, ::bind(Listening, reinterpret_cast<sockaddr*>(&address), sizeof address));
        EXPECT_EQ(0, ::listen(Listening, 4));
        socklen_t length = sizeof address;
        ::getsockname(Listening, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
        Thread = std::thread([this] { serve(); });
    }
    ~SlowReadingPeer() {
        Stop = true;
        Thread.join();
        ::close(Listening);
    }

    uint16_t Port = 0;
    std::atomic<size_t> Frames{0};

private:
    void serve() {
        while (!Stop) {
            pollfd wait{Listening, POLLIN, 0};
            if (poll(&wait, 1, 20) != 1) {
                continue;
            }
            const int connection = ::accept4(Listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                talk(connection);
                ::close(connection);
            }
        }
    }
    void talk(int connection) {
        size_t total = 0;
        std::string message;
        bool trailerFirst = false;
        std::vector<char> buffer(64 * 1024);
        while (!Stop) {
            pollfd wait{connection, POLLIN, 0};
            if (poll(&wait, 1, 20) != 1) {
                continue;
            }
            const ssize_t got = ::read(connection, buffer.data(), buffer.size());
            if (got <= 0) {
                return;
            }
            for (ssize_t at = 0; at < got; ++at) {
                const char byte = buffer[at];
                if (trailerFirst && byte == '\x0d') {
                    ++Frames;
                    const std::string answer = "\x0b" + ackOf(message.substr(1)) + "\x1c\x0d";
                    ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
                    message.clear();
                } else if (byte != '\x1c' && message.size() < 256) {
                    message += byte; // the head is enough for the answer
                }
                trailerFirst = byte == '\x1c';
            }
            total += got;
            if (total < SlowBytes) {
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
            }
        }
    }

    const size_t SlowBytes;
    int Listening = -1;
    std::atomic<bool> Stop{false};
    std::thread Thread;
};

TEST_F(KOVAclientDeliveryThreads, APeerThatReadsALargeMessageSlowerThanTheTimeOutGetsItOnce) {
    KOVAlog::instance().setLevel(2);
    // About 1.5 s of slow reading against a time-out of 1 s.
    SlowReadingPeer peer(6u << 20);
    peerAt(peer.Port);
    {
        COLlocker lock(KOVAconfigurationLock());
        client().setAckTimeOut(1000);
        client().setRetryCount(3);
    }
    const std::string message = messageWithId("SLOW") + "NTE|1|" + std::string(10u << 20, 's') + "\r";
    const std::string path = KOVAms->deliver("CPA.slow", message);
    auto delivering = thread();
    delivering->start();
    ASSERT_TRUE(waitUntilGone(path, 60));
    // Time for a resend to arrive, were one sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    delivering->stop();
    EXPECT_EQ(1u, peer.Frames.load());
    EXPECT_FALSE(exists(path + ".Error"));
    EXPECT_EQ(0u, countInLog("Timed out trying to send message"));
    EXPECT_EQ(1u, countInLog(Prefix + ": Received a positive acknowledgement."));
}

} // namespace
