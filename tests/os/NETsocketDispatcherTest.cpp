// Tests of the network thread: its start and stop, the notifications and requests it hands to
// socket objects, the routing of errors and the host look-ups.
#include "NETsocketDispatcher.h"

#include "COLerror.h"
#include "NETexception.h"
#include "NETexceptionHandler.h"
#include "NETtestSocket.h"

#include "PLTerror.h"
#include "PLTsocket.h"

#include "TestLoopback.h"
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>

#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

NETsocketDispatcher& dispatcher() { return NETsocketDispatcher::instance(); }

// Whether the network thread is running.
bool running() { return !dispatcher().wait(0); }

// Waits up to 10 s for the network thread to end.
bool ended() { return dispatcher().wait(10000); }

// Reads exactly count bytes within 10 s.
std::string readExactly(int descriptor, size_t count) {
    std::string bytes;
    // Data may come in pieces: "hel" and then "lo" take two passes for a count of 5. A timeout, an
    // end of stream or a failed read ends the loop early and returns what has come so far, so the
    // caller's comparison fails instead of the test hanging.
    while (bytes.size() < count) {
        pollfd wait{descriptor, POLLIN, 0};
        if (poll(&wait, 1, 10000) != 1) {
            break;
        }
        char buffer[256];
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        bytes.append(buffer, got);
    }
    return bytes;
}

// Records what the network thread tells it of errors that name no socket.
class RecordingHandler : public NETexceptionHandler {
public:
    // Runs on the network thread while the test thread waits, so the list is changed under the
    // mutex and the waiter is woken afterwards.
    void onException(const NETexception& exception) override {
        std::lock_guard<std::mutex> guard(Mutex);
        Told.push_back(exception);
        Changed.notify_all();
    }
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> guard(Mutex);
        // The condition looks at the list itself, so an exception told before the wait began is
        // not missed. False means that 10 s passed with fewer than count exceptions.
        return Changed.wait_for(guard, std::chrono::seconds(10), [&] { return Told.size() >= count; });
    }
    // Hands out a copy made under the lock, which the caller can read while further exceptions are
    // added.
    std::vector<NETexception> told() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Told;
    }

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<NETexception> Told;
};

// Installs a handler for one test and removes it again.
class InstalledHandler {
public:
    // The dispatcher is given a bare pointer, so the handler has to outlive this object; the test
    // declares it first for that reason. Removing it in the destructor also covers a test left
    // early by a failed ASSERT.
    explicit InstalledHandler(NETexceptionHandler* handler) { dispatcher().setExceptionHandler(handler); }
    ~InstalledHandler() { dispatcher().setExceptionHandler(nullptr); }
};

// Follows the socket count through 1, 2, 1, 0 and then 1, 0 again. The thread must run for as long
// as the count is above 0, and a second run must serve requests just as the first did.
TEST(NETsocketDispatcherThreads, TheFirstSocketStartsTheThreadAndTheLastStopsIt) {
    // A thread still ending from an earlier test would blur the checks, so the test begins only
    // when none runs.
    ASSERT_TRUE(ended());
    {
        NETtestSocket first;
        EXPECT_TRUE(running());
        // A start while the thread already runs is refused with an exception, and the thread has
        // to go on serving requests after it.
        EXPECT_THROW(dispatcher().start(), COLerror);
        // Its windows exist: the socket can be registered and a request reaches it.
        first.createSocket();
        dispatcher().requestShutdown(&first);
        EXPECT_TRUE(first.waitFor("netShutdown"));
        {
            NETtestSocket second;
            EXPECT_TRUE(running());
        }
        // Destroying the second socket takes the count from 2 to 1, which must not stop the
        // thread.
        EXPECT_TRUE(running());
    }
    EXPECT_TRUE(ended());
    {
        NETtestSocket again;
        EXPECT_TRUE(running());
        again.createSocket();
        dispatcher().requestShutdown(&again);
        EXPECT_TRUE(again.waitFor("netShutdown"));
    }
    EXPECT_TRUE(ended());
}

TEST(NETsocketDispatcherThreads, StoppedFromItsOwnThreadItOnlyAsksAndEndsAfterTheHandler) {
    NETtestSocket socket;
    socket.createSocket();
    // The count drops to 0 on the network thread itself: the stop must not wait for its own end.
    socket.on("netShutdown", [&] {
        // The only socket was counted when it was made, so this takes the count from 1 to 0 inside
        // a handler. A stop that waited for the thread here would never return, and "removed"
        // would not be noted.
        dispatcher().removeSocket();
        socket.note("removed");
    });
    dispatcher().requestShutdown(&socket);
    ASSERT_TRUE(socket.waitFor("removed"));
    // The thread ends although the socket object still exists: the count decides, not the object's
    // life.
    EXPECT_TRUE(ended());
    // Counted again (the object still exists): a new run starts and the requests reach it again.
    dispatcher().addSocket();
    EXPECT_TRUE(running());
    // The handler has to go before the next request, or it would lower the count again. The 2 in
    // the wait below includes the netShutdown of the first run. The count restored by addSocket is
    // the one that the socket's destructor gives back.
    socket.on("netShutdown", nullptr);
    dispatcher().requestShutdown(&socket);
    EXPECT_TRUE(socket.waitFor("netShutdown", 2));
}

// The count goes from 1 to 0 and back to 1 within one handler, before the thread can act on the
// stop it was asked for. The later addSocket has to win: the next request must be served and the
// thread must still run.
TEST(NETsocketDispatcherThreads, ASocketCountedWhileTheStopIsUnderWayKeepsTheThreadRunning) {
    NETtestSocket socket;
    socket.createSocket();
    socket.on("netShutdown", [&] {
        dispatcher().removeSocket();
        dispatcher().addSocket();
        socket.note("counted again");
    });
    dispatcher().requestShutdown(&socket);
    ASSERT_TRUE(socket.waitFor("counted again"));
    socket.on("netShutdown", nullptr);
    dispatcher().requestShutdown(&socket);
    EXPECT_TRUE(socket.waitFor("netShutdown", 2));
    EXPECT_TRUE(running());
}

// Each of the two threads makes and destroys 40 sockets, so the count can reach 0 on one thread
// just as the other adds to it. Starts and stops of the network thread thus overlap in changing
// ways.
TEST(NETsocketDispatcherThreads, SocketsMadeAndDestroyedOnTwoThreadsAtOnce) {
    std::atomic<int> failures{0};
    auto churn = [&] {
        for (int i = 0; i < 40; ++i) {
            try {
                NETtestSocket socket;
                socket.createSocket();
            } catch (...) {
                // Caught here because an exception that left the second thread's function would
                // end the whole program; the count is checked on the test thread after the join.
                ++failures;
            }
        }
    };
    std::thread other(churn);
    churn();
    other.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_TRUE(ended());
}

TEST(NETsocketDispatcherThreads, DataWrittenBeforeTheConnectionIsMadeIsSentOnceItIs) {
    uint16_t port = 0;
    const int listener = listenLocal(&port);
    {
        NETtestSocket client;
        client.setPort(port);
        client.createSocket();
        // Queued before the connect request: the write request finds no connection yet.
        client.write("hello");
        dispatcher().requestConnect(&client);
        const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        EXPECT_EQ("hello", readExactly(peer, 5));
        ASSERT_TRUE(client.waitFor("sent:5"));
        // The first flush comes from write() and sends 0 bytes, as there is no connection yet. The
        // second follows fdConnect without a new request and sends the 5 bytes of "hello" that
        // were kept.
        EXPECT_EQ((std::vector<std::string>{"flushOutput", "sent:0", "netConnect", "fdConnect", "flushOutput",
                                            "sent:5"}),
                  client.steps());
        close(peer);
    }
    close(listener);
}

TEST(NETsocketDispatcherThreads, NotificationsReachTheSocketThroughTheLoop) {
    uint16_t port = 0;
    const int listener = listenLocal(&port);
    {
        NETtestSocket client;
        client.setPort(port);
        // With one byte taken per report, "ab" needs two reports. The second byte shows that data
        // left unread is reported again.
        client.readOneByteEachTime();
        client.createSocket();
        dispatcher().requestConnect(&client);
        const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_EQ(2, write(peer, "ab", 2));
        // Ends only the peer's sending side, so the end of the stream is already on its way while
        // bytes may still be unread. The close must not overtake them.
        ASSERT_EQ(0, shutdown(peer, SHUT_WR));
        ASSERT_TRUE(client.waitFor("fdClose"));
        // One read report per byte taken, the close once everything was read.
        EXPECT_EQ((std::vector<std::string>{"netConnect", "fdConnect", "flushOutput", "sent:0", "fdRead",
                                            "read:a", "fdRead", "read:b", "fdClose"}),
                  client.steps());
        EXPECT_TRUE(client.errors().empty());
        close(peer);
    }
    close(listener);
}

TEST(NETsocketDispatcherThreads, ARefusedConnectionReachesOnErrorAsAFailedConnect) {
    uint16_t port = 0;
    // Opening a listener and closing it at once yields a port number on which nothing listens, so
    // the connect is refused.
    close(listenLocal(&port));
    NETtestSocket client;
    client.setPort(port);
    client.createSocket();
    dispatcher().requestConnect(&client);
    ASSERT_TRUE(client.waitForErrors());
    const NETexception error = client.errors().front();
    EXPECT_EQ(uint32_t(NETexception::Connect), error.operation());
    EXPECT_EQ(uint32_t(PLT_WSAECONNREFUSED), error.Code());
    EXPECT_EQ(&client, error.socket());
    EXPECT_STREQ("Failed connect operation. No connection could be made because the target machine actively "
                 "refused it.\r\nSocket: Test socket\n",
                 error.Description());
    // No fdConnect step may appear: a failed connect is told through onError alone.
    EXPECT_EQ((std::vector<std::string>{"netConnect"}), client.steps());
}

TEST(NETsocketDispatcherThreads, ErrorsThrownByASocketsHandlerReachItsOnError) {
    NETtestSocket socket;
    socket.createSocket();
    // The three kinds of exception keep different amounts of detail. A NETexception keeps its
    // operation and code, a COLerror keeps its text and code with operation 0, and any other
    // exception gets a general text and code, so "not ours" is not passed on. The socket's
    // description ends the text in each case.
    const struct {
        std::function<void()> Throw;
        uint32_t Operation;
        uint32_t Code;
        const char* Description;
    } cases[] = {
        {[&] { throw NETexception(&socket, NETexception::Write, PLT_WSAECONNRESET); }, NETexception::Write,
         PLT_WSAECONNRESET,
         "Failed write operation. An existing connection was forcibly closed by the remote host.\r\n"
         "Socket: Test socket\n"},
        {[] { throw COLerror("boom", 7); }, 0, 7, "boom\nSocket: Test socket\n"},
        {[] { throw std::runtime_error("not ours"); }, 0, COL_ERROR_GENERAL,
         "Unhandled exception\nSocket: Test socket\n"},
    };
    size_t told = 0;
    for (const auto& c : cases) {
        socket.on("flushOutput", c.Throw);
        dispatcher().requestWrite(&socket);
        // Waits for 1, 2 and then 3 errors in all. As the next request is made only after that,
        // the last error in the list belongs to the current case.
        ASSERT_TRUE(socket.waitForErrors(++told));
        const NETexception error = socket.errors().back();
        EXPECT_EQ(c.Operation, error.operation());
        EXPECT_EQ(c.Code, error.Code());
        EXPECT_EQ(&socket, error.socket());
        EXPECT_STREQ(c.Description, error.Description());
    }
    // The loop goes on.
    socket.on("flushOutput", nullptr);
    dispatcher().requestShutdown(&socket);
    EXPECT_TRUE(socket.waitFor("netShutdown"));
}

TEST(NETsocketDispatcherThreads, AnErrorThatNamesNoSocketGoesToTheInstalledHandler) {
    RecordingHandler handler;
    NETtestSocket socket;
    socket.createSocket();
    // The exception names no socket, although it is thrown in a handler of this one. The null
    // pointer decides where it goes, so the socket's own error list has to stay empty to the end.
    socket.on("netShutdown", [] { throw NETexception(nullptr, NETexception::Listen, PLT_WSAEADDRINUSE); });
    {
        InstalledHandler installed(&handler);
        dispatcher().requestShutdown(&socket);
        ASSERT_TRUE(handler.waitFor(1));
        const NETexception told = handler.told().front();
        EXPECT_EQ(uint32_t(NETexception::Listen), told.operation());
        EXPECT_EQ(uint32_t(PLT_WSAEADDRINUSE), told.Code());
        EXPECT_EQ(nullptr, told.socket());
    }
    // Without a handler it is dropped, and the loop goes on.
    dispatcher().requestShutdown(&socket);
    // The step counts although its handler threw, so the 2 covers the request above with a handler
    // installed and this one without.
    ASSERT_TRUE(socket.waitFor("netShutdown", 2));
    socket.on("netShutdown", nullptr);
    dispatcher().requestShutdown(&socket);
    EXPECT_TRUE(socket.waitFor("netShutdown", 3));
    // Still 1: the second exception came after the handler had been removed.
    EXPECT_EQ(1u, handler.told().size());
    EXPECT_TRUE(socket.errors().empty());
}

TEST(NETsocketDispatcherThreads, AListenerListensAndIsToldOfEachConnectionWaiting) {
    NETtestSocket listener(NETtestSocket::Listener);
    listener.createSocket();
    dispatcher().requestListen(&listener);
    ASSERT_TRUE(listener.waitFor("listening"));
    // The socket asked for no particular port, so the number the system chose must be known by the
    // time "listening" is noted.
    ASSERT_NE(0, listener.port());
    const int first = connectLocal(listener.port());
    const int second = connectLocal(listener.port());
    EXPECT_TRUE(listener.waitFor("onAcceptable", 2));
    close(first);
    close(second);
}

// The socket is never created here: a look-up needs only the object, not a handle.
TEST(NETsocketDispatcherThreads, LocalhostIsResolvedOnTheNetworkThread) {
    NETtestSocket client;
    dispatcher().resolveHost(&client, "localhost");
    ASSERT_TRUE(client.waitFor("address:127.0.0.1"));
    EXPECT_EQ((std::vector<std::string>{"onResolve", "address:127.0.0.1"}), client.steps());
}

TEST(NETsocketDispatcherThreads, AFailedLookupReachesOnErrorAsAFailedNameLookup) {
    NETtestSocket client;
    // The spaces keep this from being a valid host name, so no real host can answer to it.
    dispatcher().resolveHost(&client, "no such host");
    ASSERT_TRUE(client.waitForErrors());
    const NETexception error = client.errors().front();
    EXPECT_EQ(uint32_t(NETexception::NameLookup), error.operation());
    // Unknown, or no name server to ask.
    EXPECT_TRUE(error.Code() == PLT_WSAHOST_NOT_FOUND || error.Code() == PLT_WSATRY_AGAIN) << error.Code();
    // A find result of 0 means that the text starts with these words. The rest depends on which of
    // the two codes came back, so it is not compared.
    EXPECT_EQ(0, std::string(error.Description()).find("Failed name lookup operation. "));
}

TEST(NETsocketDispatcherThreads, ALookupKeepsItsSocketAliveUntilItsEndIsHandled) {
    std::atomic<bool> resolved{false};
    auto* client = new NETtestSocket;
    // Set on the network thread and read here after the delete, hence the atomic. Had the
    // destructor not waited, the flag could still be false at the check.
    client->on("onResolve", [&] { resolved = true; });
    dispatcher().resolveHost(client, "localhost");
    // The destructor waits for the look-up's end, which still finds the object whole.
    delete client;
    EXPECT_TRUE(resolved);
}

TEST(NETsocketDispatcherThreads, UnregisteringClosesTheHandleOnce) {
    NETtestSocket socket;
    socket.createSocket();
    const uint32_t handle = socket.handle();
    ASSERT_NE(PLT_INVALID_SOCKET, handle);
    EXPECT_EQ(&socket, dispatcher().findSocket(handle));
    socket.close();
    EXPECT_EQ(PLT_INVALID_SOCKET, socket.handle());
    EXPECT_EQ(nullptr, dispatcher().findSocket(handle));
    // Closing the same handle again has to fail, which shows that the descriptor itself was closed
    // and not merely forgotten by the dispatcher.
    EXPECT_EQ(PLT_SOCKET_ERROR, PLTcloseSocket(handle));
    // A second close finds nothing to do.
    socket.close();
}

// Lowers the limit of open descriptors to 0, so that no new descriptor can be made (those open
// stay usable), and restores it at the end.
class NoNewDescriptors {
public:
    // Only the soft limit is lowered. The hard limit keeps its saved value, because a process
    // without privileges could not raise it again and the destructor's restore would fail.
    NoNewDescriptors() {
        getrlimit(RLIMIT_NOFILE, &Saved);
        rlimit lowered = Saved;
        lowered.rlim_cur = 0;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~NoNewDescriptors() { setrlimit(RLIMIT_NOFILE, &Saved); }

private:
    rlimit Saved{};
};

// Starting the thread needs new descriptors, so with none to be had the first socket's constructor
// must throw.
TEST(NETsocketDispatcherStartup, AThreadThatCannotStartIsReportedToTheFirstSocket) {
    // If the thread were still running, the socket would have nothing to start and the limit would
    // go unnoticed.
    ASSERT_TRUE(ended());
    {
        NoNewDescriptors limit;
        try {
            NETtestSocket socket;
            ADD_FAILURE() << "the socket was made without a network thread";
        } catch (COLerror& error) {
            EXPECT_STREQ("Couldn't find a suitable WinSocket DLL", error.Description());
            // EMFILE is the errno for too many open descriptors; the code carries it combined with
            // PLT_ERRNO_BASE.
            EXPECT_EQ(PLT_ERRNO_BASE | EMFILE, error.Code());
        }
    }
    // The constructor threw, so no destructor will lower the count for this socket. If the failed
    // start had left it counted, the last check of this test would wait in vain for the thread to
    // end.
    EXPECT_TRUE(ended());
    // Nothing was counted: the next socket starts the thread, and the last one stops it.
    {
        NETtestSocket socket;
        EXPECT_TRUE(running());
    }
    EXPECT_TRUE(ended());
}

} // namespace
