// Tests of the network thread under faults that pass: a process out of descriptors, a system out
// of socket buffers, a peer that never ends a graceful close; and of writes from other threads.
#include "NETconnection.h"

#include "NETexception.h"
#include "NETfunctions.h"
#include "NETlistener.h"
#include "NETtestConnection.h"

#include "PLTerror.h"
#include "PLTsocket.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

/// A client connected to a plain peer on the loopback address.
class NETfaultThreads : public testing::Test {
protected:
    void SetUp() override {
        client.connect("127.0.0.1", server.Port);
        peer = server.accept();
        ASSERT_TRUE(log.waitFor("client:onConnect"));
    }
    void TearDown() override {
        PLTsetSendFault(0, 0);
        ::close(peer);
    }

    PlainListener server;
    EventLog log;
    Received received;
    RecordingConnection client{log, "client", received};
    int peer = -1;
};

TEST_F(NETfaultThreads, AWriteFromAnotherThreadIsSentAtOnce) {
    EXPECT_EQ(5u, client.write("hello", 5));
    // Nothing waits for the network thread: the socket took the bytes in the call.
    EXPECT_FALSE(client.hasPendingOutput());
    EXPECT_EQ("hello", readPlain(peer, 5));
}

TEST_F(NETfaultThreads, ASendWithoutBuffersDeliversItsBytesOnceTheFaultIsGone) {
    for (const int fault : {ENOBUFS, ENOMEM}) {
        SCOPED_TRACE(fault);
        // The first send is the writer's own, the next ones the network thread's.
        PLTsetSendFault(fault, 3);
        EXPECT_EQ(5u, client.write("hello", 5));
        EXPECT_EQ("hello", readPlain(peer, 5));
        EXPECT_EQ(5u, client.write("world", 5));
        // Each byte once: nothing of the first write comes again.
        EXPECT_EQ("world", readPlain(peer, 5));
    }
    EXPECT_TRUE(received.errors().empty());
    EXPECT_TRUE(client.isConnected());
}

TEST_F(NETfaultThreads, AGracefulCloseThatThePeerNeverEndsClosesAfterTheTimeOut) {
    client.setCloseTimeout(300);
    const auto start = std::chrono::steady_clock::now();
    client.close();
    // The peer sees the end but never closes its side.
    EXPECT_TRUE(seesEnd(peer));
    ASSERT_TRUE(log.waitFor("client:onDisconnect"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ("not created", std::string(client.state().name()));
    EXPECT_TRUE(received.errors().empty());
}

TEST_F(NETfaultThreads, AGracefulCloseWaitsForAPeerThatKeepsReadingAndCutsOneThatStops) {
    const int small = 16384;
    setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // A time-out well above the pauses a loaded machine puts between the peer's reads.
    client.setCloseTimeout(1000);
    const std::string bytes = pattern(4u << 20);
    client.write(bytes.data(), bytes.size());
    client.close();
    // 16 KiB every 20 ms: the peer always takes bytes, for far longer than the time-out.
    std::string got;
    std::vector<char> buffer(16384);
    while (got.size() < 3u << 20) {
        pollfd wait{peer, POLLIN, 0};
        ssize_t count = 0;
        if (poll(&wait, 1, 10000) != 1 ||
            (count = ::read(peer, buffer.data(), std::min(buffer.size(), (3u << 20) - got.size()))) <= 0) {
            break;
        }
        got.append(buffer.data(), count);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(3u << 20, got.size());
    EXPECT_TRUE(got == bytes.substr(0, got.size()));
    EXPECT_EQ(0u, log.count("client:onDisconnect"));
    // Now it takes nothing: cut once nothing has left for the time-out.
    ASSERT_TRUE(log.waitFor("client:onDisconnect"));
    EXPECT_TRUE(received.errors().empty());
}

TEST_F(NETfaultThreads, APeerThatClosesWithinTheTimeOutEndsTheCloseAsBefore) {
    client.setCloseTimeout(60000);
    client.close();
    EXPECT_TRUE(seesEnd(peer));
    ::close(peer);
    peer = -1;
    EXPECT_TRUE(log.waitFor("client:onDisconnect"));
    EXPECT_TRUE(received.errors().empty());
}

/// Lowers the process's descriptor limit for a scope and fills every free descriptor below it,
/// so that the next descriptor the process asks for is refused (EMFILE).
class DescriptorsExhausted {
public:
    DescriptorsExhausted() {
        getrlimit(RLIMIT_NOFILE, &Saved);
        rlimit lowered = Saved;
        lowered.rlim_cur = 256;
        EXPECT_EQ(0, setrlimit(RLIMIT_NOFILE, &lowered));
        // Standard input may be closed where the tests run: copies of a descriptor of our own.
        const int original = open("/dev/null", O_RDONLY | O_CLOEXEC);
        EXPECT_GE(original, 0);
        Filled.push_back(original);
        int descriptor;
        while ((descriptor = fcntl(original, F_DUPFD_CLOEXEC, 0)) >= 0) {
            Filled.push_back(descriptor);
        }
        EXPECT_EQ(EMFILE, errno);
    }
    ~DescriptorsExhausted() { release(); }
    void release() {
        for (int descriptor : Filled) {
            ::close(descriptor);
        }
        Filled.clear();
        setrlimit(RLIMIT_NOFILE, &Saved);
    }

private:
    rlimit Saved{};
    std::vector<int> Filled;
};

TEST(NETacceptShortageThreads, AListenerOutOfDescriptorsWarnsOnceAndAcceptsOnceSomeAreFree) {
    EventLog log;
    Received server;
    RecordingListener listener(log, server);
    listener.listen(0, NEThostToAddress("127.0.0.1"));
    ASSERT_TRUE(log.waitFor("listener:onListening"));
    // The peer's socket exists before the table is full; its connection waits in the backlog.
    const int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    DescriptorsExhausted full;
    ASSERT_EQ(0, connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_TRUE(log.waitFor("listener:onError"));
    // Several pauses pass: the shortage is told once, and the listener stays.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * NETlistener::AcceptPause));
    EXPECT_EQ(1u, log.count("listener:onError"));
    EXPECT_EQ(0u, log.count("listener:onAccept"));
    EXPECT_TRUE(listener.isListening());
    const std::vector<NETexception> errors = server.errors();
    ASSERT_EQ(1u, errors.size());
    EXPECT_TRUE(errors[0].isWarning());
    EXPECT_EQ(uint32_t(NETexception::Accept), errors[0].operation());
    EXPECT_EQ(PLT_ERRNO_BASE | EMFILE, errors[0].Code());

    full.release();
    ASSERT_TRUE(log.waitFor("listener:onAccept"));
    const int second = connectPlain(listener.port());
    ASSERT_GE(second, 0);
    EXPECT_TRUE(log.waitFor("listener:onAccept", 2));
    EXPECT_EQ(2u, listener.connectionCount());
    EXPECT_EQ(1u, log.count("listener:onError"));
    ::close(peer);
    ::close(second);
}

} // namespace
