// Tests of letting socket objects go while handlers may still run: a listener that closes its
// accepted connections waits for their handlers on the network thread, never for its own thread's,
// and a released connection is deleted once.
#include "COLtempUnlock.h"
#include "NETfunctions.h"
#include "NETlistener.h"
#include "NETserverConnection.h"
#include "NETserverListener.h"
#include "NETsocketDispatcher.h"
#include "NETtestConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

class GatedListener;

/// An accepted connection whose network-thread handlers write to its listener's own members;
/// onDisconnect first waits at the gate, and onReadable may close the listener's connections.
class GatedConnection : public NETconnection {
public:
    GatedConnection(GatedListener* owner, uint32_t handle, Gate& gate, EventLog& log);

    void onReadable() override;
    void onDisconnect() override;
    void onError(const NETexception&) override {}
    void description(COLostream&) override {}

private:
    GatedListener* Listener;
    Gate& Door;
    EventLog& Log;
};

/// A listener whose members its connections use; it lets them go first in its destructor.
class GatedListener : public NETlistener {
public:
    GatedListener(Gate& gate, EventLog& log) : Door(gate), Log(log), Notes(new std::string) {}
    ~GatedListener() override {
        close();
        disconnectConnections();
        waitUntilUnused();
    }

    NETconnection* createConnection(uint32_t handle) override {
        return new GatedConnection(this, handle, Door, Log);
    }
    void onAccept(NETconnection*) override { Log.add("listener:onAccept"); }
    void onListening() override { Log.add("listener:onListening"); }
    void onError(const NETexception&) override {}

    void note(const char* text) { Notes->append(text); }
    /// Lets the accepted connections go from a handler of one of them, when asked to.
    void dropConnections() {
        if (DropOnRead) {
            disconnectConnections();
        }
    }

    std::atomic<bool> DropOnRead{false};

private:
    Gate& Door;
    EventLog& Log;
    std::unique_ptr<std::string> Notes;
};

GatedConnection::GatedConnection(GatedListener* owner, uint32_t handle, Gate& gate, EventLog& log)
    : NETconnection(owner, handle), Listener(owner), Door(gate), Log(log) {}

void GatedConnection::onReadable() {
    char buffer[64];
    read(buffer, sizeof buffer);
    {
        // A thread that holds both locks takes the listener's first.
        COLtempUnlock unlocked(lock());
        Listener->dropConnections();
    }
    Listener->note("read");
    Log.add("accepted:onReadable");
}

void GatedConnection::onDisconnect() {
    if (NETsocketDispatcher::instance().isNetworkThread()) {
        Door.arrive();
    }
    Listener->note("closed");
    Log.add("accepted:onDisconnect");
}

uint16_t listenOnLoopback(NETlistener& listener, EventLog& log) {
    listener.listen(0, NEThostToAddress("127.0.0.1"));
    EXPECT_TRUE(log.waitFor("listener:onListening"));
    return listener.port();
}

TEST(NETreleaseThreads, TheListenerGoesOnlyOnceTheNetworkThreadsOnDisconnectIsDone) {
    EventLog log;
    Gate gate;
    auto* listener = new GatedListener(gate, log);
    const int peer = connectPlain(listenOnLoopback(*listener, log));
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(log.waitFor("listener:onAccept"));
    // The peer's close makes the network thread close the connection: its onDisconnect waits.
    ::close(peer);
    ASSERT_TRUE(gate.waitForArrival());

    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        delete listener;
        destroyed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(destroyed) << "the listener went while a handler of its connection still ran";
    gate.open();
    destroyer.join();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(1u, log.count("accepted:onDisconnect"));
}

TEST(NETreleaseThreads, AConnectionsOwnHandlerMayLetTheConnectionsGo) {
    EventLog log;
    Gate gate;
    gate.open();
    GatedListener listener(gate, log);
    listener.DropOnRead = true;
    const int peer = connectPlain(listenOnLoopback(listener, log));
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(log.waitFor("listener:onAccept"));
    // onReadable lets every connection go, its own included, on the network thread.
    ASSERT_EQ(1, ::write(peer, "x", 1));
    EXPECT_TRUE(log.waitFor("accepted:onReadable"));
    EXPECT_EQ(1u, log.count("accepted:onDisconnect"));
    EXPECT_EQ(0u, listener.connectionCount());
    EXPECT_TRUE(seesEnd(peer));
    ::close(peer);
}

/// A server connection with nothing of its own to close first.
class PlainServerConnection : public NETserverConnection {
public:
    PlainServerConnection(uint32_t handle, EventLog& log) : NETserverConnection(handle), Log(log) {}
    ~PlainServerConnection() override { Log.add("connection:deleted"); }

private:
    EventLog& Log;
};

class PlainServer : public NETserverListener {
public:
    explicit PlainServer(EventLog& log) : Log(log) {}
    ~PlainServer() override {
        close();
        waitUntilUnused();
    }
    void onConnectionAccepted() override {
        Accepted = new PlainServerConnection(acceptedSocket(), Log);
        Log.add("listener:onAccept");
    }
    void onListening() override { Log.add("listener:onListening"); }

    std::atomic<PlainServerConnection*> Accepted{nullptr};

private:
    EventLog& Log;
};

TEST(NETreleaseThreads, AReleasedServerConnectionIsDeletedOnce) {
    EventLog log;
    PlainServer server(log);
    const int peer = connectPlain(listenOnLoopback(server, log));
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(log.waitFor("listener:onAccept"));
    // Its destructor's own disconnect must not count as the last use a second time.
    server.Accepted.load()->releaseSocket();
    EXPECT_TRUE(log.waitFor("connection:deleted"));
    EXPECT_EQ(1u, log.count("connection:deleted"));
    EXPECT_TRUE(seesEnd(peer));
    ::close(peer);
}

} // namespace
