// Tests of the server listener and server connections: the handle handed to the derived class,
// the peer's address and name, and the errors told to handleError.
#include "NETserverConnection.h"
#include "NETserverListener.h"

#include "COLerror.h"
#include "NETexception.h"
#include "NETfunctions.h"
#include "NETtestConnection.h"

#include "PLTsocket.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/socket.h>

namespace {

using Strings = std::vector<std::string>;

// A connection of the server: logs as "session<n>" and reads what arrives.
class Session : public NETserverConnection {
public:
    Session(uint32_t handle, EventLog& log, std::string name, Received& received)
        : NETserverConnection(handle), Log(log), Name(std::move(name)), Got(received) {}
    // The waiting happens here, not in a base destructor, because the handlers use Log, Name and
    // Got and because virtual calls still reach Session's own overrides while this body runs.
    // Disconnecting first lets onDisconnect be logged under the session's name; waitUntilUnused
    // then holds the members until a handler that is still running is done.
    ~Session() override {
        disconnect();
        waitUntilUnused();
    }

    void onReadable() override {
        char buffer[1024];
        uint32_t got;
        // A full buffer may mean that more is waiting, so only a short read ends the loop. "ping"
        // gives got = 4 and one pass; exactly 1024 bytes cause a second pass, which may add
        // nothing.
        do {
            got = read(buffer, sizeof buffer);
            // Taken after the read and let go on each pass, so the test thread can look at the
            // bytes between two reads.
            std::lock_guard<std::mutex> guard(Got.Mutex);
            Got.Bytes.append(buffer, got);
        } while (got == sizeof buffer);
        Log.add(Name + ":onReadable");
    }
    void handleError(const NETexception& error) override {
        {
            std::lock_guard<std::mutex> guard(Got.Mutex);
            // Stored before the log entry is made: a test that has waited for the entry, or for a
            // later one, finds the error in the list.
            Got.Errors.push_back(error);
        }
        Log.add(Name + ":handleError");
    }
    void onDisconnect() override { Log.add(Name + ":onDisconnect"); }

private:
    EventLog& Log;
    const std::string Name;
    Received& Got;
};

// A server listener that builds a Session for each handle and keeps it.
class Server : public NETserverListener {
public:
    Server(EventLog& log, Received& received) : Log(log), Got(received) {}
    ~Server() override {
        // No further handle may arrive once the members start to go, as onConnectionAccepted uses
        // Sessions and Mutex. The sessions themselves are deleted after this body, when the vector
        // is destroyed, and each then disconnects and waits for itself.
        close();
        waitUntilUnused();
    }

    void onConnectionAccepted() override {
        std::lock_guard<std::mutex> guard(Mutex);
        // The name is built before the vector grows, so numbers run one ahead of indexes: the
        // first connection is "session1" and is found with session(0).
        Sessions.emplace_back(
            new Session(acceptedSocket(), Log, "session" + std::to_string(Sessions.size() + 1), Got));
        // Logged only after the session is stored, so a test that has seen this entry gets a
        // non-null session(0).
        Log.add("server:onConnectionAccepted");
    }
    void handleError(const NETexception& error) override {
        {
            std::lock_guard<std::mutex> guard(Got.Mutex);
            Got.Errors.push_back(error);
        }
        Log.add("server:handleError");
    }
    void onListening() override { Log.add("server:onListening"); }

    // The server keeps ownership. The pointer stays good when more sessions are added, since the
    // vector moves only the unique_ptrs, but it must not be used after the server is gone. An
    // index without a session gives null.
    Session* session(size_t i) {
        std::lock_guard<std::mutex> guard(Mutex);
        return i < Sessions.size() ? Sessions[i].get() : nullptr;
    }

private:
    EventLog& Log;
    Received& Got;
    std::mutex Mutex;
    std::vector<std::unique_ptr<Session>> Sessions;
};

TEST(NETserverThreads, TheServerListenerBuildsNoConnectionItself) {
    EventLog log;
    Received received;
    Server server(log, received);
    try {
        // Server overrides onConnectionAccepted but not createConnection, so this call reaches the
        // inherited one, which must throw instead of returning a connection.
        server.createConnection(7);
        ADD_FAILURE() << "a connection was built";
    } catch (const COLerror& error) {
        EXPECT_STREQ("Precondition", error.Description());
        EXPECT_EQ(0x80000100u, error.Code());
    }
    EXPECT_EQ(PLT_INVALID_SOCKET, server.acceptedSocket());
}

TEST(NETserverThreads, EachAcceptedHandleBecomesTheDerivedClassesConnection) {
    EventLog log;
    Received received;
    Server server(log, received);
    // Port 0 lets the system pick a free port, so server.port() is read only after onListening has
    // been logged.
    server.listen(0, NEThostToAddress("127.0.0.1"));
    ASSERT_TRUE(log.waitFor("server:onListening"));
    const int peer = connectPlain(server.port());
    ASSERT_TRUE(log.waitFor("server:onConnectionAccepted"));
    Session* session = server.session(0);
    ASSERT_NE(nullptr, session);
    // The accepted handle can still be read after the handler has returned, and it is the one the
    // session was built with.
    EXPECT_EQ(session->handle(), server.acceptedSocket());
    // The listener keeps no list of them.
    EXPECT_EQ(0u, server.connectionCount());
    EXPECT_EQ(nullptr, session->owner());
    EXPECT_STREQ("connected", session->state().name());
    EXPECT_EQ(htonl(INADDR_LOOPBACK), session->peerIp());
    EXPECT_EQ("127.0.0.1", std::string(session->peerAddress().c_str()));
    EXPECT_EQ("Connection from 127.0.0.1\n", describe(*session));

    ASSERT_EQ(4, ::write(peer, "ping", 4));
    // The log entry alone would not do here: the four bytes may come in more than one read, so the
    // test polls until the collected total is "ping".
    EXPECT_TRUE(eventually([&] { return received.bytes() == "ping"; }));
    session->write("pong", 4);
    EXPECT_EQ("pong", readPlain(peer, 4));
    ::close(peer);
    EXPECT_TRUE(log.waitFor("session1:onDisconnect"));
}

TEST(NETserverThreads, APeerWithoutANameIsUnresolvedAndStaysSo) {
    EventLog log;
    Received received;
    Server server(log, received);
    server.listen(0);
    ASSERT_TRUE(log.waitFor("server:onListening"));
    // A loopback address that no host entry names.
    const int peer = connectPlain(server.port(), htonl(0x7F00004D));
    ASSERT_TRUE(log.waitFor("server:onConnectionAccepted"));
    Session* session = server.session(0);
    ASSERT_NE(nullptr, session);
    EXPECT_EQ("127.0.0.77", std::string(session->peerAddress().c_str()));
    EXPECT_EQ("unresolved", std::string(session->peerHostName().c_str()));
    EXPECT_EQ("unresolved", std::string(session->peerHostName().c_str()));
    ::close(peer);
}

TEST(NETserverThreads, AResetConnectionIsToldToHandleErrorAndCloses) {
    EventLog log;
    Received received;
    Server server(log, received);
    server.listen(0, NEThostToAddress("127.0.0.1"));
    ASSERT_TRUE(log.waitFor("server:onListening"));
    const int peer = connectPlain(server.port());
    ASSERT_TRUE(log.waitFor("server:onConnectionAccepted"));
    // Closing with a zero linger resets the connection.
    linger reset{1, 0};
    ASSERT_EQ(0, setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset));
    ::close(peer);
    ASSERT_TRUE(log.waitFor("session1:onDisconnect"));
    // The error has to come before the disconnect, and each just once. Waiting for onDisconnect,
    // the later of the two, is therefore enough to compare the whole order.
    EXPECT_EQ((Strings{"session1:handleError", "session1:onDisconnect"}), log.order("session1:"));
    ASSERT_EQ(1u, received.errors().size());
    // 10054 is the Winsock code for a connection reset by the peer, not the platform's own errno
    // value.
    EXPECT_EQ(10054u, received.errors()[0].Code());
    // The session can still be asked because the server keeps it after its connection has closed;
    // only its state went back.
    EXPECT_STREQ("not created", server.session(0)->state().name());
}

} // namespace
