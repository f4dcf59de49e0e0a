// Tests of outgoing connections: connecting, writing, reading, graceful and immediate closes and
// the errors on the way, against plain loopback peers.
#include "NETconnection.h"

#include "COLfifoBuffer.h"
#include "NETexception.h"
#include "NETsocketDispatcher.h"
#include "NETsocketState.h"
#include "NETtestConnection.h"

#include "PLTerror.h"
#include "PLTsocket.h"

#include <atomic>
#include <cerrno>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using Strings = std::vector<std::string>;

// States are told apart by name, the same text that error descriptions quote after "In state:".
std::string stateOf(NETsocket& socket) { return socket.state().name(); }

/// A client connected to a plain peer on the loopback address; the peer's end is closed after the
/// test, before the client goes.
class NETconnectedThreads : public testing::Test {
protected:
    // If the last check fails, the test body is skipped but TearDown still runs.
    void SetUp() override {
        client.connect("127.0.0.1", server.Port);
        peer = server.accept();
        ASSERT_TRUE(log.waitFor("client:onConnect"));
    }
    void TearDown() override { ::close(peer); }

    // The order of the members matters: client is declared after log and received, so it is
    // destroyed before them and can still write its last events to both.
    PlainListener server;
    EventLog log;
    Received received;
    RecordingConnection client{log, "client", received};
    int peer = -1;
};

TEST(NETconnectionThreads, ARefusedConnectReportsTheErrorThenTheDisconnect) {
    uint16_t port;
    {
        // Binding a listener and dropping it again yields a port number on which nothing listens
        // any more, so the connect below is refused.
        PlainListener closed;
        port = closed.Port;
    }
    EventLog log;
    Received received;
    RecordingConnection client(log, "client", received);
    client.connect("127.0.0.1", port);
    ASSERT_TRUE(log.waitFor("client:onDisconnect"));
    // The error comes before the disconnect, and onConnect does not appear. The numeric address
    // also leaves out the two name lookup events.
    EXPECT_EQ((Strings{"client:onError", "client:onDisconnect"}), log.order());
    const std::vector<NETexception> errors = received.errors();
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(uint32_t(NETexception::Connect), errors[0].operation());
    EXPECT_EQ(10061u, errors[0].Code());
    EXPECT_EQ(&client, errors[0].socket());
    EXPECT_EQ("Failed connect operation. No connection could be made because the target machine actively "
              "refused it.\r\nSocket: Client connection to 127.0.0.1 on port " +
                  std::to_string(port) + "\n",
              std::string(errors[0].Description()));
    // A failed connect returns the object to its starting state, which is what allows the second
    // connect below on the same object.
    EXPECT_EQ("not created", stateOf(client));
    EXPECT_FALSE(client.isConnected());

    // Closed, it may connect again.
    PlainListener open;
    client.connect("127.0.0.1", open.Port);
    const int peer = open.accept();
    EXPECT_TRUE(log.waitFor("client:onConnect"));
    ::close(peer);
}

TEST(NETconnectionThreads, AHostNameIsLookedUpBeforeTheConnect) {
    PlainListener server;
    EventLog log;
    Received received;
    RecordingConnection client(log, "client", received);
    client.connect("localhost", server.Port);
    const int peer = server.accept();
    ASSERT_TRUE(log.waitFor("client:onConnect"));
    // Unlike a numeric address, a name is first resolved, and the address found is part of the
    // event's text.
    EXPECT_EQ((Strings{"client:onResolveStart", "client:onResolved:127.0.0.1", "client:onConnect"}),
              log.order());
    EXPECT_EQ(htonl(INADDR_LOOPBACK), client.address());
    // The description keeps the host as the caller gave it, while address() holds the resolved one
    // in network byte order.
    EXPECT_EQ("Client connection to localhost on port " + std::to_string(server.Port) + "\n",
              describe(client));
    ::close(peer);
}

TEST(NETconnectionThreads, AnUnknownHostReportsAFailedNameLookup) {
    EventLog log;
    Received received;
    RecordingConnection client(log, "client", received);
    // Blanks cannot be part of a host name, so the lookup fails and the port is never tried.
    client.connect("no such host", 2575);
    ASSERT_TRUE(log.waitFor("client:onDisconnect"));
    // A failed lookup ends like a failed connect, with the error and then the disconnect.
    EXPECT_EQ((Strings{"client:onResolveStart", "client:onError", "client:onDisconnect"}), log.order());
    ASSERT_EQ(1u, received.errors().size());
    EXPECT_EQ(uint32_t(NETexception::NameLookup), received.errors()[0].operation());
    EXPECT_EQ("not created", stateOf(client));
}

TEST_F(NETconnectedThreads, DataFlowsBothWaysAndLargeWritesAreQueuedWhole) {
    EXPECT_EQ("connected", stateOf(client));
    EXPECT_TRUE(client.isConnected());

    // 10 KB in one write is taken whole, more than the queue's first 4,096 bytes.
    const std::string tenKilobytes = pattern(10 * 1024);
    // The result is the number of bytes taken over, whether sent already or still queued.
    EXPECT_EQ(tenKilobytes.size(), client.write(tenKilobytes.data(), tenKilobytes.size()));
    EXPECT_EQ(tenKilobytes, readPlain(peer, tenKilobytes.size()));

    // More than the system takes while the peer does not read: the rest stays queued and goes as
    // the peer reads.
    const std::string large = pattern(16 << 20);
    // 16 MiB is more than the socket buffers of both ends hold while nobody reads, so part of it
    // must still be queued when write returns.
    EXPECT_EQ(large.size(), client.write(large.data(), large.size()));
    EXPECT_TRUE(client.hasPendingOutput());
    EXPECT_EQ(large, readPlain(peer, large.size()));
    // Polled, because the peer can have the last byte before the client has updated its queue.
    EXPECT_TRUE(eventually([&] { return !client.hasPendingOutput(); }));

    ASSERT_EQ(5, ::write(peer, "hello", 5));
    EXPECT_TRUE(eventually([&] { return received.bytes() == "hello"; }));
    // onReadable runs on a thread of the network layer, so whatever it shares with the test needs
    // a lock.
    EXPECT_NE(std::this_thread::get_id(), received.readableThread());
}

TEST_F(NETconnectedThreads, TheWriteBufferIsMadeWhenBytesWaitAndAGrownOneIsGivenBackOnceSent) {
    // A write the socket takes at once needs no buffer.
    EXPECT_EQ(0u, client.writeBufferCapacity());
    // The socket's own buffer has room for five bytes, so nothing is left to wait.
    EXPECT_EQ(5u, client.write("hello", 5));
    EXPECT_EQ("hello", readPlain(peer, 5));
    EXPECT_EQ(0u, client.writeBufferCapacity());

    // More than the system takes while the peer does not read waits in a grown buffer, which
    // goes once the last byte has left.
    const std::string large = pattern(8 << 20);
    EXPECT_EQ(large.size(), client.write(large.data(), large.size()));
    EXPECT_GT(client.writeBufferCapacity(), 4096u);
    EXPECT_EQ(large, readPlain(peer, large.size()));
    // A capacity of zero means the buffer itself is gone, not just emptied.
    EXPECT_TRUE(eventually([&] { return client.writeBufferCapacity() == 0; }));
    EXPECT_EQ(0u, client.queuedBytes());
}

TEST_F(NETconnectedThreads, WritesFromManyThreadsKeepEachWriteWhole) {
    constexpr int Writers = 4;
    constexpr int Writes = 200;
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w) {
        writers.emplace_back([this, w] {
            // Each writer repeats one letter of its own, so the stream shows which write a byte
            // came from.
            const std::string record(100, static_cast<char>('A' + w));
            for (int i = 0; i < Writes; ++i) {
                client.write(record.data(), record.size());
            }
        });
    }
    // 4 writers * 200 writes * 100 bytes = 80,000 bytes.
    const std::string all = readPlain(peer, size_t(Writers) * Writes * 100);
    for (std::thread& writer : writers) {
        writer.join();
    }
    ASSERT_EQ(size_t(Writers) * Writes * 100, all.size());
    for (size_t at = 0; at < all.size(); at += 100) {
        // Records may come in any order, but since all are 100 bytes long, each must start at a
        // multiple of 100 and hold one letter. A write cut after 60 bytes by another would leave a
        // block of mixed letters.
        EXPECT_EQ(std::string(100, all[at]), all.substr(at, 100)) << "at " << at;
    }
}

TEST(NETconnectionThreads, AGracefulCloseSendsWhatIsQueuedFirstAndEndsOnceThePeerHasClosed) {
    PlainListener server;
    EventLog log;
    Received received;
    RecordingConnection client(log, "client", received);
    client.connect("127.0.0.1", server.Port);
    const int peer = server.accept();
    ASSERT_TRUE(log.waitFor("client:onConnect"));

    const std::string large = pattern(8 << 20);
    // As the peer reads nothing yet, most of the 8 MiB stays queued. That holds the connection in
    // "shutdown pending" long enough to be seen below.
    client.write(large.data(), large.size());
    client.close();
    EXPECT_TRUE(eventually([&] { return stateOf(client) == "shutdown pending"; }));
    // Every byte comes before the end of the stream, and the connection waits for the peer.
    EXPECT_EQ(large, readPlain(peer, large.size()));
    // With the queue empty the client has ended its sending side only. The connection stays up,
    // without onDisconnect, until the peer closes too.
    EXPECT_TRUE(seesEnd(peer));
    EXPECT_EQ(0u, log.count("client:onDisconnect"));
    EXPECT_TRUE(client.isConnected());
    // A second close changes nothing.
    client.close();

    ::close(peer);
    ASSERT_TRUE(log.waitFor("client:onDisconnect"));
    EXPECT_EQ("not created", stateOf(client));
    EXPECT_TRUE(received.errors().empty());
    // The peer sent no data, so the single onReadable stands for the end of its stream.
    EXPECT_EQ((Strings{"client:onConnect", "client:onReadable", "client:onDisconnect"}), log.order());
}

TEST(NETconnectionThreads, APeerThatClosesFirstHasItsLastDataReadAndGetsWhatIsQueued) {
    PlainListener server;
    EventLog log;
    Received received;
    RecordingConnection client(log, "client", received);
    const std::string last = pattern(5000);
    // Reads the data on its own, and answers when the peer has sent its last bytes.
    client.Reading = [&] {
        // onReadable may run several times as the 5,000 bytes arrive in pieces. Both conditions
        // together pick the moment when the end has been seen and all the data is in.
        if (client.isCloseReceived() && received.bytes() == last) {
            client.write("bye", 3);
        }
    };
    // Reading is assigned before this call, because afterwards another thread may already be
    // running it.
    client.connect("127.0.0.1", server.Port);
    const int peer = server.accept();
    ASSERT_TRUE(log.waitFor("client:onConnect"));
    ASSERT_EQ(ssize_t(last.size()), ::write(peer, last.data(), last.size()));
    // Ends only the peer's sending side. Its receiving side stays open, so the client's "bye" can
    // still reach it.
    ASSERT_EQ(0, shutdown(peer, SHUT_WR));
    // Nobody calls close on the client: the end of the peer's stream, once answered, is enough to
    // end the connection.
    ASSERT_TRUE(log.waitFor("client:onDisconnect"));
    EXPECT_EQ(last, received.bytes());
    // The bytes wait in the peer's socket even though the client has gone. The end of the stream
    // straight after them shows that "bye" was sent once.
    EXPECT_EQ("bye", readPlain(peer, 3));
    EXPECT_TRUE(seesEnd(peer));
    EXPECT_TRUE(received.errors().empty());
    EXPECT_EQ("not created", stateOf(client));
    ::close(peer);
}

TEST_F(NETconnectedThreads, DisconnectClosesAtOnceAndReportsOnTheCallersThread) {
    client.disconnect();
    // Checked without waiting, since disconnect makes the callback itself and returns after it.
    EXPECT_EQ(1u, log.count("client:onDisconnect"));
    EXPECT_EQ(std::this_thread::get_id(), received.disconnectThread());
    // The handle is given up along with the socket, so it must not be kept and used after a
    // disconnect.
    EXPECT_EQ(PLT_INVALID_SOCKET, client.handle());
    EXPECT_EQ("not created", stateOf(client));
    EXPECT_TRUE(seesEnd(peer));
    // Nothing more to close.
    client.disconnect();
    // Still one: a disconnect without a connection makes no callback.
    EXPECT_EQ(1u, log.count("client:onDisconnect"));
}

TEST_F(NETconnectedThreads, ASendThatMeetsABrokenPipeReportsAWriteErrorAndCloses) {
    // Sending is over for this socket, so the next send fails at once.
    ASSERT_EQ(0, PLTshutdown(client.handle(), PLT_SD_SEND));
    // The result is not checked, because the failure is reported through onError.
    client.write("x", 1);
    ASSERT_TRUE(log.waitFor("client:onDisconnect"));
    ASSERT_EQ(1u, received.errors().size());
    const NETexception error = received.errors()[0];
    EXPECT_EQ(uint32_t(NETexception::Write), error.operation());
    // The code carries the errno value on top of a base that marks it as one.
    EXPECT_EQ(PLT_ERRNO_BASE | EPIPE, error.Code());
    // Only the start is compared; what follows is the text for the error.
    EXPECT_EQ(0, std::string(error.Description()).find("Failed write operation. "));
    EXPECT_EQ((Strings{"client:onConnect", "client:onError", "client:onDisconnect"}), log.order());
    // Holds when either part is false: a byte may remain in the queue as long as the connection
    // has ended.
    EXPECT_FALSE(client.hasPendingOutput() && client.isConnected());
}

TEST_F(NETconnectedThreads, OutputPastTheLimitIsRefusedAndEndsTheConnection) {
    EXPECT_EQ(NETconnection::DefaultMaxPendingOutput, client.maxPendingOutput());
    client.setMaxPendingOutput(1000);
    const std::string bytes = pattern(1001);
    // Exactly the limit is still accepted.
    EXPECT_EQ(1000u, client.write(bytes.data(), 1000));
    EXPECT_EQ(bytes.substr(0, 1000), readPlain(peer, 1000));
    // 1,001 bytes exceed the limit on their own, however much of the earlier write has left. The
    // write is refused whole, with 0 and not a partial count, and the connection is ended with a
    // write error.
    EXPECT_EQ(0u, client.write(bytes.data(), 1001));
    ASSERT_TRUE(log.waitFor("client:onDisconnect"));
    ASSERT_EQ(1u, received.errors().size());
    EXPECT_EQ(uint32_t(NETexception::Write), received.errors()[0].operation());
    EXPECT_EQ(uint32_t(PLT_WSAENOBUFS), received.errors()[0].Code());
    EXPECT_TRUE(seesEnd(peer));
    // Refused until the connection is made again.
    EXPECT_EQ(0u, client.write("x", 1));
}

TEST(NETconnectionThreads, DestroyingAConnectionWaitsForItsRunningOnReadable) {
    PlainListener server;
    EventLog log;
    Received received;
    // Held by a plain pointer so that the second thread can delete it at a chosen moment.
    auto* client = new RecordingConnection(log, "client", received);
    std::promise<void> gate;
    // A shared future can be waited on more than once, which matters if onReadable runs again.
    std::shared_future<void> opened = gate.get_future().share();
    client->Reading = [&log, opened] {
        log.add("reading");
        opened.wait();
        log.add("read done");
    };
    client->connect("127.0.0.1", server.Port);
    const int peer = server.accept();
    ASSERT_TRUE(log.waitFor("client:onConnect"));
    ASSERT_EQ(1, ::write(peer, "x", 1));
    // Without this wait the deletion could begin before onReadable does, and the test would show
    // nothing.
    ASSERT_TRUE(log.waitFor("reading"));

    std::atomic<bool> deleted{false};
    std::thread destroyer([&] {
        delete client;
        deleted = true;
    });
    // The destructor cannot have ended: onReadable still runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The pause gives a destructor that does not wait the time to finish and be caught. One that
    // does wait cannot set the flag before the gate opens, so a slow machine does not fail this
    // check.
    EXPECT_FALSE(deleted);
    // Must come before the join: the destroyer waits for onReadable, and onReadable waits for the
    // gate.
    gate.set_value();
    destroyer.join();
    // "read done" before onDisconnect and the deletion shows that the running callback ended
    // first.
    EXPECT_EQ((Strings{"client:onConnect", "client:onReadable", "reading", "read done", "client:onDisconnect",
                       "client:deleted"}),
              log.order());
    ::close(peer);
}

TEST(NETconnectionThreads, DestroyingConnectionsWhileDataArrivesIsSafe) {
    PlainListener server;
    // Where the deletion meets the arriving data differs from run to run, so the race is repeated.
    // The test passes by getting through all rounds without a crash or a hang.
    for (int round = 0; round < 20; ++round) {
        EventLog log;
        Received received;
        auto client = std::make_unique<RecordingConnection>(log, "client", received);
        client->connect("127.0.0.1", server.Port);
        const int peer = server.accept();
        ASSERT_TRUE(log.waitFor("client:onConnect"));
        std::thread talker([peer] {
            for (int i = 0; i < 50; ++i) {
                // Once the client is gone a send fails. MSG_NOSIGNAL makes that an error result
                // and not a SIGPIPE that would end the process, and the loop stops there.
                if (::send(peer, "data", 4, MSG_NOSIGNAL) != 4) {
                    break;
                }
            }
        });
        client->write("ping", 4);
        // Destroys the client while the talker may still be sending.
        client.reset();
        // Joined before the peer is closed, so the talker cannot send to a descriptor that is
        // closed or already reused.
        talker.join();
        ::close(peer);
    }
}

TEST(NETconnectionThreads, ReadingOrConnectingInTheWrongStateIsRejected) {
    PlainListener server;
    EventLog log;
    Received received;
    RecordingConnection client(log, "client", received);
    char buffer[4];
    try {
        // The wrong state is reported by an exception to the caller, not through onError.
        client.read(buffer, sizeof buffer);
        ADD_FAILURE() << "read without a connection";
    } catch (const NETexception& error) {
        EXPECT_EQ(0x80000100u, error.Code());
        EXPECT_EQ(&client, error.socket());
        // Before the first connect the host is empty and the port 0, hence the two blanks after
        // "to".
        EXPECT_STREQ("In state:not created cannot read\nSocket: Client connection to  on port 0\n",
                     error.Description());
    }
    client.connect("127.0.0.1", server.Port);
    const int peer = server.accept();
    ASSERT_TRUE(log.waitFor("client:onConnect"));
    try {
        // Rejected on the calling thread before anything is changed: the connection made above
        // stays up, as the read further down shows.
        client.connect("127.0.0.1", server.Port);
        ADD_FAILURE() << "connected twice";
    } catch (const NETexception& error) {
        EXPECT_EQ("In state:connected cannot connect\nSocket: Client connection to 127.0.0.1 on port " +
                      std::to_string(server.Port) + "\n",
                  std::string(error.Description()));
    }
    // Nothing waits: the read takes nothing.
    EXPECT_EQ(0u, client.read(buffer, sizeof buffer));
    ::close(peer);
}

} // namespace
