// Tests of listeners and the connections they accept: the order of the handlers, the accepted
// connections' end and self-deletion, the listener's own end and its errors.
#include "NETlistener.h"

#include "NETconnection.h"
#include "NETexception.h"
#include "NETfunctions.h"
#include "NETsocketState.h"
#include "NETtestConnection.h"

#include "PLTsocket.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using Strings = std::vector<std::string>;

// Runs listeners against loopback peers, mostly plain sockets, and checks which handlers ran, in
// what order and how often. Handlers write "name:event" entries to an EventLog, and accepted
// connections appear there as accepted1, accepted2 and so on. Much of the work happens on the
// network thread, so a test waits for an entry or a condition before it looks at the outcome.
// Accepted connections delete themselves, so a pointer taken from Last may be used only while its
// connection is still open. The log and the Received objects are declared before the listener
// because handlers write to them until the end.
std::string stateOf(NETsocket& socket) { return socket.state().name(); }

// A listener listening on 127.0.0.1 with a port the system chose.
void listenLocal(RecordingListener& listener, EventLog& log) {
    // Port 0 lets the system choose; the real number is read back only after onListening, when the
    // socket is bound.
    listener.listen(0, NEThostToAddress("127.0.0.1"));
    // A failed assertion here leaves only this helper, not the test that called it.
    ASSERT_TRUE(log.waitFor("listener:onListening"));
    ASSERT_NE(0, listener.port());
}

TEST(NETlistenerThreads, AListenerAndAClientReportInOrderAndExchangeData) {
    EventLog log;
    Received server;
    Received client;
    RecordingListener listener(log, server);
    listenLocal(listener, log);
    EXPECT_TRUE(listener.isListening());
    EXPECT_EQ("listening", stateOf(listener));

    RecordingConnection connection(log, "client", client);
    // Set before connect(), since onConnect may run on the network thread as soon as the
    // connection is made.
    connection.Connected = [&] { connection.write("hello", 5); };
    connection.connect("127.0.0.1", listener.port());
    ASSERT_TRUE(log.waitFor("accepted1:onReadable"));
    // The readable event alone does not show that all five bytes have arrived, so they are waited
    // for separately.
    ASSERT_TRUE(eventually([&] { return server.bytes() == "hello"; }));
    // The accept and the connect are reported on one side each: onAccept comes before the
    // accepted connection reads, onConnect before the client writes.
    // The accept and the connect are reported on one side each: onAccept before the accepted
    // connection reads, onConnect before the client writes.
    EXPECT_EQ((Strings{"listener:onListening", "listener:createConnection", "listener:onAccept",
                       "accepted1:onReadable"}),
              log.orderWithout("client:"));
    EXPECT_EQ((Strings{"client:onConnect"}), log.order("client:"));

    // Neither side has closed yet, so the accepted connection still exists and can be used from
    // this thread.
    NETconnection* accepted = listener.Last;
    ASSERT_NE(nullptr, accepted);
    EXPECT_EQ(&listener, accepted->owner());
    EXPECT_EQ("connected", stateOf(*accepted));
    EXPECT_EQ("Connection from 127.0.0.1\n", describe(*accepted));
    EXPECT_EQ(1u, listener.connectionCount());

    // And back.
    accepted->write("world", 5);
    EXPECT_TRUE(eventually([&] { return client.bytes() == "world"; }));
}

TEST(NETlistenerThreads, AnAcceptedConnectionClosedByItsPeerReportsAndDeletesItself) {
    EventLog log;
    Received server;
    RecordingListener listener(log, server);
    listenLocal(listener, log);
    const int peer = connectPlain(listener.port());
    ASSERT_TRUE(log.waitFor("listener:onAccept"));
    EXPECT_EQ(1u, listener.connectionCount());
    // The bytes and the end of the stream may reach the listener's side together: the data must
    // still be delivered before the disconnect is reported.
    ASSERT_EQ(4, ::write(peer, "last", 4));
    ::close(peer);
    // Deletion is the last event of a connection, so once it is logged the whole order can be
    // compared without further waiting.
    ASSERT_TRUE(log.waitFor("accepted1:deleted"));
    EXPECT_EQ("last", server.bytes());
    EXPECT_EQ((Strings{"accepted1:onReadable", "accepted1:onDisconnect", "listener:onConnectionClose",
                       "accepted1:deleted"}),
              log.orderFrom("accepted1:onReadable"));
    EXPECT_EQ(0u, listener.connectionCount());
    EXPECT_TRUE(server.errors().empty());
}

TEST(NETlistenerThreads, AnAcceptedConnectionClosedFromAnotherThreadIsReportedThereAndDeletedAfter) {
    EventLog log;
    Received server;
    RecordingListener listener(log, server);
    listenLocal(listener, log);
    const int peer = connectPlain(listener.port());
    ASSERT_TRUE(log.waitFor("listener:onAccept"));
    NETconnection* accepted = listener.Last;
    // Runs the disconnect handlers before it returns, which is why the next checks need no
    // waiting. The pointer must not be used after this call, as the object may be deleted at any
    // moment.
    accepted->disconnect();
    // Reported on this thread; the object goes after the call, once no handler of the network
    // thread uses it.
    EXPECT_EQ(1u, log.count("listener:onConnectionClose"));
    EXPECT_EQ(0u, listener.connectionCount());
    // Unlike the handlers, the deletion may come later, so it has to be waited for.
    ASSERT_TRUE(log.waitFor("accepted1:deleted"));
    EXPECT_EQ((Strings{"accepted1:onDisconnect", "listener:onConnectionClose", "accepted1:deleted"}),
              log.orderFrom("accepted1:onDisconnect"));
    EXPECT_EQ(0u, listener.connectionCount());
    EXPECT_TRUE(seesEnd(peer));
    ::close(peer);
}

TEST(NETlistenerThreads, AGracefullyClosedAcceptedConnectionEndsOnceItsPeerCloses) {
    EventLog log;
    Received server;
    RecordingListener listener(log, server);
    listenLocal(listener, log);
    const int peer = connectPlain(listener.port());
    ASSERT_TRUE(log.waitFor("listener:onAccept"));
    NETconnection* accepted = listener.Last;
    accepted->write("answer", 6);
    // Called straight after the write: the answer must still go out in full before the peer sees
    // the end.
    accepted->close();
    EXPECT_EQ("answer", readPlain(peer, 6));
    EXPECT_TRUE(seesEnd(peer));
    // The peer has seen the end but holds its own side open, so the connection has not been
    // reported as closed.
    EXPECT_EQ(0u, log.count("accepted1:onDisconnect"));
    ::close(peer);
    ASSERT_TRUE(log.waitFor("accepted1:deleted"));
    EXPECT_EQ(0u, listener.connectionCount());
}

TEST(NETlistenerThreads, TheDescriptionCountsTheAcceptedConnections) {
    EventLog log;
    Received server;
    RecordingListener listener(log, server);
    listenLocal(listener, log);
    int peers[3];
    for (int& peer : peers) {
        peer = connectPlain(listener.port());
    }
    // Waits for the third onAccept, not just for the connects: a peer's connect can succeed before
    // the listener has accepted it.
    ASSERT_TRUE(log.waitFor("listener:onAccept", 3));
    EXPECT_EQ("Listening socket on port " + std::to_string(listener.port()) + " (3 connections)\n",
              describe(listener));
    // The description takes the new number at once, even while listening, and the count of
    // connections is unaffected.
    listener.setPort(5000);
    EXPECT_EQ("Listening socket on port 5000 (3 connections)\n", describe(listener));
    for (int peer : peers) {
        ::close(peer);
    }
    // The count is read right after the third report, so a connection must be off the listener's
    // count by the time onConnectionClose is logged.
    ASSERT_TRUE(log.waitFor("listener:onConnectionClose", 3));
    EXPECT_EQ("Listening socket on port 5000 (0 connections)\n", describe(listener));
}

TEST(NETlistenerThreads, ADestroyedListenerClosesTheConnectionsItStillOwns) {
    // Whether the derived class closes them in its destructor (and is told of each) or leaves
    // them to the base (which cannot tell it any more).
    for (const bool derivedCloses : {true, false}) {
        EventLog log;
        Received server;
        auto listener = std::make_unique<RecordingListener>(log, server);
        // Once the derived part is destroyed, a virtual call from the base no longer reaches its
        // handlers. That is why onConnectionClose is counted twice in one case and not at all in
        // the other, while each connection reports its own end in both.
        listener->DisconnectOnDestruction = derivedCloses;
        listenLocal(*listener, log);
        const int first = connectPlain(listener->port());
        const int second = connectPlain(listener->port());
        ASSERT_TRUE(log.waitFor("listener:onAccept", 2));
        listener.reset();
        // The connections may outlive the listener for a moment and still write to the log, so
        // both deletions are awaited before the log goes out of scope.
        EXPECT_TRUE(log.waitFor("accepted1:deleted"));
        EXPECT_TRUE(log.waitFor("accepted2:deleted"));
        EXPECT_EQ(1u, log.count("accepted1:onDisconnect"));
        EXPECT_EQ(1u, log.count("accepted2:onDisconnect"));
        EXPECT_EQ(derivedCloses ? 2u : 0u, log.count("listener:onConnectionClose"));
        EXPECT_TRUE(seesEnd(first));
        EXPECT_TRUE(seesEnd(second));
        ::close(first);
        ::close(second);
    }
}

TEST(NETlistenerThreads, AListenerDestroyedWhileItsConnectionsCloseIsToldOfEachOnce) {
    // Repeated because the outcome depends on timing: the network thread notices the closed peers
    // while the destructor closes the same connections, and each round may split the four between
    // them differently.
    for (int round = 0; round < 20; ++round) {
        EventLog log;
        Received server;
        auto listener = std::make_unique<RecordingListener>(log, server);
        listenLocal(*listener, log);
        int peers[4];
        for (int& peer : peers) {
            peer = connectPlain(listener->port());
        }
        ASSERT_TRUE(log.waitFor("listener:onAccept", 4));
        for (int peer : peers) {
            ::close(peer);
        }
        listener.reset();
        // Counted without waiting: after the destructor nothing can call the listener any more, so
        // all four reports must be in by now, with none given twice.
        EXPECT_EQ(4u, log.count("listener:onConnectionClose"));
        for (int i = 1; i <= 4; ++i) {
            EXPECT_TRUE(log.waitFor("accepted" + std::to_string(i) + ":deleted"));
            EXPECT_EQ(1u, log.count("accepted" + std::to_string(i) + ":onDisconnect"));
        }
    }
}

TEST(NETlistenerThreads, ClosingTheListenerLeavesItsConnectionsOpen) {
    EventLog log;
    Received server;
    RecordingListener listener(log, server);
    listenLocal(listener, log);
    // Kept for later: the same number is used to test that connecting is refused and to listen
    // again.
    const uint16_t port = listener.port();
    const int peer = connectPlain(port);
    ASSERT_TRUE(log.waitFor("listener:onAccept"));
    listener.close();
    // close() reports the disconnect before it returns, so there is nothing to wait for.
    EXPECT_EQ(1u, log.count("listener:onDisconnect"));
    EXPECT_EQ("not created", stateOf(listener));
    EXPECT_FALSE(listener.isListening());
    // The descriptor itself goes once the network thread's current wait is over.
    EXPECT_TRUE(eventually([port] {
        const int refused = connectPlain(port);
        ::close(refused);
        return refused < 0;
    }));
    // The connection accepted earlier does not depend on the listening socket: bytes sent now
    // still arrive.
    ASSERT_EQ(2, ::write(peer, "hi", 2));
    EXPECT_TRUE(eventually([&] { return server.bytes() == "hi"; }));
    // It listens again on the same port at once.
    listener.listen(port, NEThostToAddress("127.0.0.1"));
    // The count is 2 because the entry from the first listen is still in the log.
    ASSERT_TRUE(log.waitFor("listener:onListening", 2));
    EXPECT_EQ(port, listener.port());
    ::close(peer);
    ASSERT_TRUE(log.waitFor("accepted1:deleted"));
}

TEST(NETlistenerThreads, ListeningOnAnAddressBindsOnlyThatAddress) {
    const struct {
        const char* Address;
        uint32_t Bound;
    } cases[] = {
        {"127.0.0.1", htonl(INADDR_LOOPBACK)}, {nullptr, 0}, // every interface
    };
    for (const auto& c : cases) {
        EventLog log;
        Received server;
        RecordingListener listener(log, server);
        if (c.Address) {
            listener.listen(0, NEThostToAddress(c.Address));
        } else {
            listener.listen(0);
        }
        ASSERT_TRUE(log.waitFor("listener:onListening"));
        PLTsocketAddress bound;
        // Asks the system for the bound address, so the listener's own port() and localAddress()
        // are compared with an independent answer. The port comes back in network byte order and
        // is converted before the comparison.
        ASSERT_EQ(0, PLTgetSockName(listener.handle(), &bound));
        EXPECT_EQ(c.Bound, bound.Address);
        EXPECT_EQ(listener.port(), PLTntohs(bound.Port));
        EXPECT_EQ(c.Bound, listener.localAddress());
    }
}

TEST(NETlistenerThreads, APortInUseIsReportedAsAFailedBindAndClosesTheListener) {
    // Holds its port for the whole test, so the listener's bind to the same address and port has
    // to fail.
    PlainListener taken;
    EventLog log;
    Received server;
    RecordingListener listener(log, server);
    // The failure does not come out of this call as an exception; it reaches the listener through
    // onError.
    listener.listen(taken.Port, NEThostToAddress("127.0.0.1"));
    ASSERT_TRUE(log.waitFor("listener:onDisconnect"));
    // The whole log is compared, so this also shows that onListening was not reported.
    EXPECT_EQ((Strings{"listener:onError", "listener:onDisconnect"}), log.order());
    ASSERT_EQ(1u, server.errors().size());
    const NETexception error = server.errors()[0];
    EXPECT_EQ(uint32_t(NETexception::Bind), error.operation());
    EXPECT_EQ(10048u, error.Code());
    // Position 0 means the description starts with this sentence; the text of the error code
    // follows it.
    EXPECT_EQ(0, std::string(error.Description()).find("Failed bind operation. "));
    // The socket line is the listener's own description, with the port it asked for although it
    // was never bound to it.
    EXPECT_NE(std::string::npos, std::string(error.Description())
                                     .find("Socket: Listening socket on port " + std::to_string(taken.Port) +
                                           " (0 connections)\n"));
    EXPECT_EQ("not created", stateOf(listener));
}

TEST(NETlistenerThreads, ListeningTwiceIsRejected) {
    EventLog log;
    Received server;
    RecordingListener listener(log, server);
    listener.listen(0, NEThostToAddress("127.0.0.1"));
    // Rejected whether the network thread has listened yet or not.
    try {
        listener.listen(0);
        ADD_FAILURE() << "listened twice";
    } catch (const NETexception& error) {
        const std::string text = error.Description();
        // The first listen returns before the network thread has necessarily acted on it, so the
        // state named in the text may be either of these two.
        EXPECT_TRUE(text.find("In state:listen requested cannot listen\n") == 0 ||
                    text.find("In state:listening cannot listen\n") == 0)
            << text;
        EXPECT_EQ(0x80000100u, error.Code());
    }
    // The rejected second call must not disturb the first, which still completes.
    ASSERT_TRUE(log.waitFor("listener:onListening"));
}

TEST(NETlistenerThreads, ManyPeersConnectAndLeaveAtOnce) {
    EventLog log;
    Received server;
    RecordingListener listener(log, server);
    listenLocal(listener, log);
    constexpr int Peers = 8;
    constexpr int Rounds = 10;
    std::vector<std::thread> peers;
    for (int p = 0; p < Peers; ++p) {
        // The port is copied into each thread's function, so the peers do not touch the listener
        // while the network thread works on it.
        peers.emplace_back([port = listener.port()] {
            for (int r = 0; r < Rounds; ++r) {
                const int peer = connectPlain(port);
                if (peer >= 0) {
                    ::send(peer, "x", 1, MSG_NOSIGNAL);
                    ::close(peer);
                }
            }
        });
    }
    for (std::thread& peer : peers) {
        peer.join();
    }
    // 8 threads with 10 rounds each make 80 connections. If a single connect failed, this count
    // would not be reached.
    EXPECT_TRUE(log.waitFor("listener:onConnectionClose", Peers * Rounds));
    EXPECT_TRUE(eventually([&] { return listener.connectionCount() == 0; }));
    // Each peer sends one byte and closes at once, so 80 bytes show that no connection was dropped
    // before its data was read.
    EXPECT_EQ(size_t(Peers * Rounds), server.bytes().size());
}

} // namespace
