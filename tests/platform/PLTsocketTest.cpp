// Tests of the platform layer's sockets and of their reports through a thread's message loop.
#include "PLTsocket.h"

#include "PLTerror.h"
#include "PLThandle.h"
#include "PLTreportThread.h"
#include "PLTthread.h"
#include "PLTwindow.h"

#include "TestLoopback.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/epoll.h>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t AllConnectionEvents = PLT_FD_READ | PLT_FD_WRITE | PLT_FD_CONNECT | PLT_FD_CLOSE;

PLTsocketAddress loopback(uint16_t port) {
    PLTsocketAddress address;
    address.Port = PLThtons(port);
    address.Address = PLTinetAddr("127.0.0.1");
    return address;
}

// Waits up to 10 s for the descriptor to become readable.
bool readable(int descriptor) {
    pollfd wait{descriptor, POLLIN, 0};
    return poll(&wait, 1, 10000) == 1;
}

TEST(PLTsocket, SocketErrorsAreWinsockNumbers) {
    const struct {
        int Errno;
        uint32_t Expected;
    } cases[] = {
        {EAGAIN, 10035},
        {EINPROGRESS, 10035},
        {EADDRINUSE, 10048},
        {ENETUNREACH, 10051},
        {ECONNABORTED, 10053},
        {ECONNRESET, 10054},
        {ENOBUFS, 10055},
        {ENOTCONN, 10057},
        {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061},
        {EHOSTUNREACH, 10065},
        // No Winsock number: kept apart from every Windows number.
        {EPIPE, PLT_ERRNO_BASE | EPIPE},
        {EACCES, PLT_ERRNO_BASE | EACCES},
        {EIO, PLT_ERRNO_BASE | EIO},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Expected, PLTsocketErrorFromErrno(c.Errno)) << c.Errno;
    }
}

TEST(PLTsocket, ReportErrorsSurviveTheirSixteenBits) {
    for (uint32_t error :
         {0u, 10035u, 10054u, 10061u, 11001u, 11002u, PLT_ERRNO_BASE | EPIPE, PLT_ERRNO_BASE | EMFILE}) {
        const uint32_t word2 = PLT_FD_CLOSE | (PLTselectErrorWord(error) << 16);
        EXPECT_EQ(error, PLTselectError(word2)) << error;
        EXPECT_EQ(PLT_FD_CLOSE, PLTselectEvent(word2));
    }
}

TEST(PLTsocket, DottedAddresses) {
    const struct {
        const char* Text;
        uint32_t Expected; // network order, as written in memory
    } cases[] = {
        {"127.0.0.1", htonl(0x7F000001)}, {"10.1.2.3", htonl(0x0A010203)},
        {"127.1", htonl(0x7F000001)}, // the shortened form
        {"255.255.255.255", 0xFFFFFFFF},  {"1.2.3.256", 0xFFFFFFFF},
        {"localhost", 0xFFFFFFFF},        {"", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Expected, PLTinetAddr(c.Text)) << c.Text;
    }
    EXPECT_EQ(0xFFFFFFFF, PLTinetAddr(nullptr));
    EXPECT_EQ("10.1.2.3", PLTinetNtoa(htonl(0x0A010203)));
    EXPECT_EQ(htons(0x1234), PLThtons(0x1234));
    EXPECT_EQ(0x1234, PLTntohs(PLThtons(0x1234)));
}

TEST(PLTsocket, AClosedHandleStaysInvalidWhenItsDescriptorIsReused) {
    const uint32_t first = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
    ASSERT_NE(PLT_INVALID_SOCKET, first);
    ASSERT_EQ(0, PLTcloseSocket(first));
    // The next socket most likely gets the same descriptor number; it never gets the handle.
    const uint32_t second = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
    ASSERT_NE(PLT_INVALID_SOCKET, second);
    EXPECT_NE(first, second);
    char byte;
    EXPECT_EQ(PLT_SOCKET_ERROR, PLTrecv(first, &byte, 1));
    EXPECT_EQ(PLT_ERRNO_BASE | ENOTSOCK, PLTlastError());
    EXPECT_EQ(PLT_SOCKET_ERROR, PLTcloseSocket(first));
    EXPECT_EQ(PLT_SOCKET_ERROR, PLTshutdown(second, PLT_SD_SEND));
    EXPECT_EQ(uint32_t(PLT_WSAENOTCONN), PLTlastError());
    EXPECT_EQ(0, PLTcloseSocket(second));
}

TEST(PLTsocket, StartupGrantsUpToTwoPointTwoAndCountsItsCalls) {
    uint16_t granted = 0;
    ASSERT_EQ(0, PLTsocketStartup(0x0101, &granted));
    EXPECT_EQ(0x0101, granted);
    ASSERT_EQ(0, PLTsocketStartup(0x0303, &granted));
    EXPECT_EQ(0x0202, granted);
    EXPECT_EQ(0, PLTsocketCleanup());
    EXPECT_EQ(0, PLTsocketCleanup());
    EXPECT_EQ(PLT_SOCKET_ERROR, PLTsocketCleanup());
}

TEST(PLTsocket, BindToAPortInUseFailsWithAddressInUse) {
    uint16_t port = 0;
    const int listener = listenLocal(&port);
    const uint32_t handle = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
    EXPECT_EQ(PLT_SOCKET_ERROR, PLTbind(handle, loopback(port)));
    EXPECT_EQ(uint32_t(PLT_WSAEADDRINUSE), PLTlastError());
    PLTcloseSocket(handle);
    close(listener);
}

// A report thread and a sentinel connection whose reports prove that the thread has polled again.
class PLTsocketThreads : public ::testing::Test {
protected:
    void SetUp() override { Listener = listenLocal(&Port); }
    void TearDown() override {
        for (uint32_t handle : Handles) {
            PLTcloseSocket(handle);
        }
        for (int descriptor : Descriptors) {
            close(descriptor);
        }
        close(Listener);
    }

    // A socket selected for the report thread and connected to the listener; the accepted peer
    // goes to *peer. Waits for the connect report.
    uint32_t connectedSocket(int* peer) {
        const uint32_t handle = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
        Handles.push_back(handle);
        EXPECT_EQ(
            0, PLTasyncSelect(handle, Reports.window(), PLTreportThread::ReportMessage, AllConnectionEvents));
        EXPECT_EQ(PLT_SOCKET_ERROR, PLTconnect(handle, loopback(Port)));
        EXPECT_EQ(uint32_t(PLT_WSAEWOULDBLOCK), PLTlastError());
        EXPECT_TRUE(Reports.waitUntil([&] { return Reports.count(handle, PLT_FD_CONNECT) == 1; }));
        *peer = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
        Descriptors.push_back(*peer);
        return handle;
    }

    // Returns once the report thread has waited on its sockets again after this call: a sentinel
    // connection gets a byte, and its report, with everything queued before it, is handled.
    void pollOnce() {
        if (Sentinel == 0) {
            Sentinel = connectedSocket(&SentinelPeer);
        }
        const size_t before = Reports.count(Sentinel, PLT_FD_READ);
        ASSERT_EQ(1, write(SentinelPeer, "s", 1));
        ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(Sentinel, PLT_FD_READ) == before + 1; }));
        ASSERT_TRUE(Reports.drain());
        char byte;
        ASSERT_EQ(1, PLTrecv(Sentinel, &byte, 1));
    }

    // The system's descriptor of the socket: the one bound to the handle's local port.
    static int descriptorOf(uint32_t handle) {
        PLTsocketAddress local;
        EXPECT_EQ(0, PLTgetSockName(handle, &local));
        int found = -1;
        DIR* directory = opendir("/proc/self/fd");
        while (dirent* entry = directory ? readdir(directory) : nullptr) {
            const int descriptor = atoi(entry->d_name);
            sockaddr_in address{};
            socklen_t length = sizeof address;
            if (entry->d_name[0] != '.' &&
                getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                address.sin_family == AF_INET && address.sin_port == local.Port) {
                found = descriptor;
            }
        }
        if (directory) {
            closedir(directory);
        }
        return found;
    }

    // What the descriptor's entry in an epoll set of the process asks for, of EPOLLIN and
    // EPOLLOUT, as the system shows it; -1 when it is in no set.
    static int watchedEvents(int descriptor) {
        DIR* directory = opendir("/proc/self/fdinfo");
        int events = -1;
        while (dirent* entry = directory ? readdir(directory) : nullptr) {
            std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
            for (std::string line; std::getline(info, line);) {
                int target;
                unsigned mask;
                if (std::sscanf(line.c_str(), "tfd: %d events: %x", &target, &mask) == 2 &&
                    target == descriptor) {
                    events = int(mask & (EPOLLIN | EPOLLOUT));
                }
            }
        }
        if (directory) {
            closedir(directory);
        }
        return events;
    }

    // A listening socket of the layer on a free loopback port, selected for accept reports.
    uint32_t selectedListener(uint16_t* port) {
        const uint32_t listener = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
        Handles.push_back(listener);
        EXPECT_EQ(0, PLTbind(listener, loopback(0)));
        EXPECT_EQ(0, PLTlisten(listener, 0x7FFFFFFF));
        EXPECT_EQ(0,
                  PLTasyncSelect(listener, Reports.window(), PLTreportThread::ReportMessage, PLT_FD_ACCEPT));
        PLTsocketAddress local;
        EXPECT_EQ(0, PLTgetSockName(listener, &local));
        *port = PLTntohs(local.Port);
        return listener;
    }

    // Sends until the socket takes no more; the bytes it took.
    static size_t fill(uint32_t handle) {
        std::vector<char> chunk(65536, 'x');
        size_t sent = 0;
        for (int result; (result = PLTsend(handle, chunk.data(), chunk.size())) > 0;) {
            sent += result;
        }
        return sent;
    }

    // Reads that many bytes from the peer; false when it ends or fails first.
    static bool take(int peer, size_t count) {
        std::vector<char> sink(65536);
        for (size_t received = 0; received < count;) {
            const ssize_t got = read(peer, sink.data(), sink.size());
            if (got <= 0) {
                return false;
            }
            received += got;
        }
        return true;
    }

    std::vector<uint32_t> eventsOf(uint32_t handle) {
        std::vector<uint32_t> events;
        for (const auto& report : Reports.reportsOf(handle)) {
            events.push_back(PLTselectEvent(report.Word2));
        }
        return events;
    }

    PLTreportThread Reports;
    int Listener = -1;
    uint16_t Port = 0;
    uint32_t Sentinel = 0;
    int SentinelPeer = -1;
    std::vector<uint32_t> Handles;
    std::vector<int> Descriptors;
};

TEST_F(PLTsocketThreads, ConnectIsReportedOnceAndFollowedByOneWrite) {
    int peer;
    const uint32_t client = connectedSocket(&peer);
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_WRITE) == 1; }));
    pollOnce();
    // Still writable, but nothing failed to send: no second write report.
    EXPECT_EQ((std::vector<uint32_t>{PLT_FD_CONNECT, PLT_FD_WRITE}), eventsOf(client));
    EXPECT_EQ(0u, PLTselectError(Reports.reportsOf(client)[0].Word2));
}

TEST_F(PLTsocketThreads, ReadIsReportedAgainOnlyAfterARecvAndCloseOnceAfterTheLastByte) {
    int peer;
    const uint32_t client = connectedSocket(&peer);
    ASSERT_EQ(2, write(peer, "ab", 2));
    ASSERT_EQ(0, shutdown(peer, SHUT_WR));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_READ) == 1; }));
    pollOnce();
    // Data is waiting and the peer has closed, but nothing was read: nothing more to say.
    EXPECT_EQ(1u, Reports.count(client, PLT_FD_READ));
    EXPECT_EQ(0u, Reports.count(client, PLT_FD_CLOSE));

    char byte;
    ASSERT_EQ(1, PLTrecv(client, &byte, 1));
    EXPECT_EQ('a', byte);
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_READ) == 2; }));
    ASSERT_EQ(1, PLTrecv(client, &byte, 1));
    EXPECT_EQ('b', byte);
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_CLOSE) == 1; }));
    EXPECT_EQ(0, PLTrecv(client, &byte, 1));
    pollOnce();
    EXPECT_EQ((std::vector<uint32_t>{PLT_FD_CONNECT, PLT_FD_WRITE, PLT_FD_READ, PLT_FD_READ, PLT_FD_CLOSE}),
              eventsOf(client));
    EXPECT_EQ(0u, PLTselectError(Reports.reportsOf(client).back().Word2));
}

TEST_F(PLTsocketThreads, AResetIsReportedAsCloseWithConnectionReset) {
    int peer;
    const uint32_t client = connectedSocket(&peer);
    // Closing with a zero linger time resets the connection.
    const linger abortive{1, 0};
    ASSERT_EQ(0, setsockopt(peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive));
    Descriptors.pop_back();
    ASSERT_EQ(0, close(peer));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_CLOSE) == 1; }));
    EXPECT_EQ(uint32_t(PLT_WSAECONNRESET), PLTselectError(Reports.reportsOf(client).back().Word2));
    pollOnce();
    EXPECT_EQ(1u, Reports.count(client, PLT_FD_CLOSE));
}

TEST_F(PLTsocketThreads, APausedSocketLearnsOfAFailureAtOnceButOfTheEndOnlyBehindItsData) {
    struct Case {
        const char* Name;
        bool EndBeforePause; // the peer ends before the pause, else after it
        bool Reset;
    };
    const Case cases[] = {
        {"reset after the pause", false, true},
        {"reset before the pause", true, true},
        {"end of stream after the pause", false, false},
        {"end of stream before the pause", true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        int peer;
        const uint32_t client = connectedSocket(&peer);
        const auto end = [&] {
            if (test.Reset) {
                const linger abortive{1, 0};
                ASSERT_EQ(0, setsockopt(peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive));
                Descriptors.erase(std::find(Descriptors.begin(), Descriptors.end(), peer));
                ASSERT_EQ(0, close(peer));
            } else {
                ASSERT_EQ(0, shutdown(peer, SHUT_WR));
            }
        };
        ASSERT_EQ(3, write(peer, "abc", 3));
        ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_READ) == 1; }));
        if (test.EndBeforePause) {
            end();
            pollOnce();
            // Not paused: the data comes first, as ever.
            EXPECT_EQ(0u, Reports.count(client, PLT_FD_CLOSE));
        }
        ASSERT_EQ(0, PLTpauseReads(client, true));
        if (!test.EndBeforePause) {
            // More data while paused says nothing new.
            ASSERT_EQ(1, write(peer, "d", 1));
            pollOnce();
            EXPECT_EQ(0u, Reports.count(client, PLT_FD_CLOSE));
            end();
        }
        if (test.Reset) {
            ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_CLOSE) == 1; }));
            EXPECT_EQ(uint32_t(PLT_WSAECONNRESET), PLTselectError(Reports.reportsOf(client).back().Word2));
            // Once, and the unread data is reported no more, paused or not.
            ASSERT_EQ(0, PLTpauseReads(client, false));
            char byte;
            PLTrecv(client, &byte, 1);
            pollOnce();
            EXPECT_EQ(1u, Reports.count(client, PLT_FD_CLOSE));
            EXPECT_EQ(1u, Reports.count(client, PLT_FD_READ));
            continue;
        }
        // The end waits behind the data: nothing while paused, then the data, then the end.
        pollOnce();
        EXPECT_EQ(0u, Reports.count(client, PLT_FD_CLOSE));
        ASSERT_EQ(0, PLTpauseReads(client, false));
        char data[8];
        const int got = PLTrecv(client, data, sizeof data);
        EXPECT_EQ(test.EndBeforePause ? 3 : 4, got);
        ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_CLOSE) == 1; }));
        EXPECT_EQ(0u, PLTselectError(Reports.reportsOf(client).back().Word2));
    }
}

TEST_F(PLTsocketThreads, WriteIsReportedWhenRoomComesAfterASendThatCouldNotFinish) {
    int peer;
    const uint32_t client = connectedSocket(&peer);
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_WRITE) == 1; }));
    // The system may free room for what it has sent before the peer reads (acknowledgements, a
    // window that opens), and room after a send that could not finish is reported each time: how
    // many reports come before the peer reads is not fixed.
    const size_t before = Reports.count(client, PLT_FD_WRITE);
    std::vector<char> chunk(65536, 'x');
    size_t sent = 0;
    for (;;) {
        const int result = PLTsend(client, chunk.data(), chunk.size());
        if (result < 0) {
            ASSERT_EQ(uint32_t(PLT_WSAEWOULDBLOCK), PLTlastError());
            break;
        }
        sent += result;
    }
    ASSERT_TRUE(take(peer, sent));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_WRITE) > before; }));
    // Room that stays is not reported again while no send fails.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pollOnce();
    const size_t reported = Reports.count(client, PLT_FD_WRITE);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pollOnce();
    EXPECT_EQ(reported, Reports.count(client, PLT_FD_WRITE));
}

TEST_F(PLTsocketThreads, AcceptIsReportedAgainOnlyAfterAnAccept) {
    const uint32_t listener = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
    Handles.push_back(listener);
    ASSERT_EQ(0, PLTbind(listener, loopback(0)));
    ASSERT_EQ(0, PLTlisten(listener, 0x7FFFFFFF));
    ASSERT_EQ(0, PLTasyncSelect(listener, Reports.window(), PLTreportThread::ReportMessage, PLT_FD_ACCEPT));
    PLTsocketAddress local;
    ASSERT_EQ(0, PLTgetSockName(listener, &local));
    const uint16_t port = PLTntohs(local.Port);

    Descriptors.push_back(connectLocal(port));
    Descriptors.push_back(connectLocal(port));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(listener, PLT_FD_ACCEPT) == 1; }));
    pollOnce();
    EXPECT_EQ(1u, Reports.count(listener, PLT_FD_ACCEPT));

    PLTsocketAddress peer;
    const uint32_t first = PLTaccept(listener, &peer);
    ASSERT_NE(PLT_INVALID_SOCKET, first);
    Handles.push_back(first);
    EXPECT_EQ(PLTinetAddr("127.0.0.1"), peer.Address);
    // The second connection still waits: reported again now that one was taken.
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(listener, PLT_FD_ACCEPT) == 2; }));
    const uint32_t second = PLTaccept(listener, nullptr);
    ASSERT_NE(PLT_INVALID_SOCKET, second);
    Handles.push_back(second);
    EXPECT_EQ(PLT_INVALID_SOCKET, PLTaccept(listener, nullptr));
    EXPECT_EQ(uint32_t(PLT_WSAEWOULDBLOCK), PLTlastError());
    pollOnce();
    EXPECT_EQ(2u, Reports.count(listener, PLT_FD_ACCEPT));
}

TEST_F(PLTsocketThreads, ARefusedConnectionIsReportedWithConnectionRefused) {
    uint16_t port = 0;
    close(listenLocal(&port));
    const uint32_t client = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
    Handles.push_back(client);
    ASSERT_EQ(0,
              PLTasyncSelect(client, Reports.window(), PLTreportThread::ReportMessage, AllConnectionEvents));
    EXPECT_EQ(PLT_SOCKET_ERROR, PLTconnect(client, loopback(port)));
    EXPECT_EQ(uint32_t(PLT_WSAEWOULDBLOCK), PLTlastError());
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_CONNECT) == 1; }));
    pollOnce();
    ASSERT_EQ((std::vector<uint32_t>{PLT_FD_CONNECT}), eventsOf(client));
    EXPECT_EQ(uint32_t(PLT_WSAECONNREFUSED), PLTselectError(Reports.reportsOf(client)[0].Word2));
}

TEST_F(PLTsocketThreads, ASocketClosedByAnotherThreadIsReleasedAtOnceAndReportsNothingMore) {
    int peer;
    const uint32_t client = connectedSocket(&peer);
    ASSERT_TRUE(Reports.drain());
    const size_t reportsBefore = Reports.reportsOf(client).size();
    // The report thread waits on the descriptor now; closing here must still end the connection
    // without waiting for the thread's next message.
    ASSERT_EQ(0, PLTcloseSocket(client));
    ASSERT_TRUE(readable(peer));
    char byte;
    EXPECT_EQ(0, read(peer, &byte, 1));

    // A new connection, likely on the descriptor number the old one had, reports as itself.
    int secondPeer;
    const uint32_t second = connectedSocket(&secondPeer);
    ASSERT_EQ(1, write(secondPeer, "z", 1));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(second, PLT_FD_READ) == 1; }));
    pollOnce();
    EXPECT_EQ(reportsBefore, Reports.reportsOf(client).size());
}

TEST_F(PLTsocketThreads, SelectingNeedsAWindowWhoseThreadStartedTheSocketLayer) {
    const uint32_t handle = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
    Handles.push_back(handle);
    EXPECT_EQ(PLT_SOCKET_ERROR,
              PLTasyncSelect(handle, 0xFFFFFF00, PLTreportThread::ReportMessage, PLT_FD_READ));
    EXPECT_EQ(uint32_t(PLT_ERROR_INVALID_WINDOW_HANDLE), PLTlastError());
    EXPECT_EQ(PLT_SOCKET_ERROR, PLTasyncSelect(0xFFFFFF00, Reports.window(), 1, PLT_FD_READ));
    EXPECT_EQ(PLT_ERRNO_BASE | ENOTSOCK, PLTlastError());
}

} // namespace

TEST_F(PLTsocketThreads, UnsentBytesAreWhatThePeerHasNotTakenYet) {
    int peer;
    const uint32_t client = connectedSocket(&peer);
    EXPECT_EQ(0, PLTunsentBytes(client));
    // More than the peer's buffers take while it does not read.
    const size_t sent = fill(client);
    ASSERT_TRUE(Reports.waitUntil([&] { return PLTunsentBytes(client) > 0; }));
    ASSERT_TRUE(take(peer, sent));
    EXPECT_TRUE(Reports.waitUntil([&] { return PLTunsentBytes(client) == 0; }));
    PLTcloseSocket(client);
    EXPECT_EQ(PLT_SOCKET_ERROR, PLTunsentBytes(client));
}

TEST_F(PLTsocketThreads, HeldReadsLeaveTheWatchWithoutInputAndGiveBackWhatIsLeft) {
    int peer;
    const uint32_t client = connectedSocket(&peer);
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_WRITE) == 1; }));
    pollOnce();
    const int descriptor = descriptorOf(client);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(EPOLLIN, watchedEvents(descriptor));

    // The holder's answer wakes no one else: the entry asks for no input meanwhile.
    const PLTsocketReference held = PLTreferenceSocket(client);
    PLTholdReads(held);
    EXPECT_EQ(0, watchedEvents(descriptor));
    ASSERT_EQ(3, write(peer, "abc", 3));
    pollOnce();
    EXPECT_EQ(0u, Reports.count(client, PLT_FD_READ));
    PLTsocketWake* wake = PLTcreateSocketWake();
    EXPECT_EQ(PLT_WAIT_OBJECT_0, PLTwaitForSocket(held, wake, 10000));
    PLTcloseSocketWake(wake);
    char byte;
    ASSERT_EQ(1, PLTrecvHeld(held, &byte, 1));
    EXPECT_EQ('a', byte);

    // Given back, what the holder left is reported, and the peer's close after it.
    PLTreleaseReads(held);
    EXPECT_EQ(EPOLLIN, watchedEvents(descriptor));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_READ) == 1; }));
    char rest[2];
    ASSERT_EQ(2, PLTrecv(client, rest, 2));
    PLTholdReads(held);
    ASSERT_EQ(0, shutdown(peer, SHUT_WR));
    pollOnce();
    EXPECT_EQ(0u, Reports.count(client, PLT_FD_CLOSE));
    PLTreleaseReads(held);
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_CLOSE) == 1; }));
}

TEST_F(PLTsocketThreads, AHoldLeftToLingerIsTakenBackAsItIsOrEndedByTheWatchingThread) {
    int peer;
    const uint32_t client = connectedSocket(&peer);
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_WRITE) == 1; }));
    pollOnce();
    const int descriptor = descriptorOf(client);
    const PLTsocketReference held = PLTreferenceSocket(client);
    PLTholdReads(held);
    ASSERT_EQ(3, write(peer, "abc", 3));
    // A read of the watching thread (on a report from before the hold) leaves the holder's data.
    char byte;
    EXPECT_EQ(PLT_SOCKET_ERROR, PLTrecv(client, &byte, 1));
    EXPECT_EQ(uint32_t(PLT_WSAEWOULDBLOCK), PLTlastError());
    ASSERT_EQ(1, PLTreceiveHeld(held, &byte, 1, 10000));
    EXPECT_EQ('a', byte);

    // Given back soon, then taken back: a hold in use outlasts the watching thread's sweeps.
    PLTreleaseReadsSoon(held);
    PLTholdReads(held);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pollOnce();
    EXPECT_EQ(0, watchedEvents(descriptor));
    EXPECT_EQ(0u, Reports.count(client, PLT_FD_READ));
    // Left alone, the hold ends and what is left is reported; the descriptor, blocking since the
    // holder's wait, still never blocks the layer's own calls.
    PLTreleaseReadsSoon(held);
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_READ) == 1; }));
    EXPECT_EQ(EPOLLIN, watchedEvents(descriptor));
    char rest[3];
    ASSERT_EQ(2, PLTrecv(client, rest, 3));
    EXPECT_EQ(PLT_SOCKET_ERROR, PLTrecv(client, rest, 3));
    EXPECT_EQ(uint32_t(PLT_WSAEWOULDBLOCK), PLTlastError());
    std::vector<char> chunk(65536, 'x');
    int sent;
    while ((sent = PLTsend(client, chunk.data(), chunk.size())) > 0) {
    }
    EXPECT_EQ(uint32_t(PLT_WSAEWOULDBLOCK), PLTlastError());

    // The peer's close while a hold lingers reaches the watching thread once it ends.
    PLTholdReads(held);
    PLTreleaseReadsSoon(held);
    ASSERT_EQ(0, shutdown(peer, SHUT_WR));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_CLOSE) == 1; }));
}

TEST_F(PLTsocketThreads, AHeldReceiveWaitsUntilDataItsTimeOutOrAnInterrupt) {
    int peer;
    const uint32_t client = connectedSocket(&peer);
    const PLTsocketReference held = PLTreferenceSocket(client);
    PLTholdReads(held);
    char byte;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(PLT_SOCKET_ERROR, PLTreceiveHeld(held, &byte, 1, 50));
    EXPECT_EQ(uint32_t(PLT_WSAEWOULDBLOCK), PLTlastError());
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(40));

    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(1, write(peer, "x", 1));
    });
    EXPECT_EQ(1, PLTreceiveHeld(held, &byte, 1, PLT_INFINITE));
    writer.join();
    EXPECT_EQ('x', byte);

    // Ended at once from another thread, and so is every later wait.
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PLTinterruptHeld(held);
    });
    EXPECT_EQ(0, PLTreceiveHeld(held, &byte, 1, PLT_INFINITE));
    other.join();
    EXPECT_EQ(0, PLTreceiveHeld(held, &byte, 1, PLT_INFINITE));
    PLTreleaseReads(held);
}

TEST_F(PLTsocketThreads, RoomToWriteIsWatchedOnlyWhileAWriteReportWaitsForIt) {
    int peer;
    const uint32_t client = connectedSocket(&peer);
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_WRITE) == 1; }));
    pollOnce();
    const int descriptor = descriptorOf(client);
    EXPECT_EQ(EPOLLIN, watchedEvents(descriptor));
    const size_t sent = fill(client);
    EXPECT_EQ(EPOLLIN | EPOLLOUT, watchedEvents(descriptor));
    // Held meanwhile, the entry still asks for room.
    const PLTsocketReference held = PLTreferenceSocket(client);
    PLTholdReads(held);
    EXPECT_EQ(EPOLLOUT, watchedEvents(descriptor));
    PLTreleaseReads(held);
    ASSERT_TRUE(take(peer, sent));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(client, PLT_FD_WRITE) == 2; }));
    pollOnce();
    EXPECT_EQ(EPOLLIN, watchedEvents(descriptor));
}

TEST_F(PLTsocketThreads, AnAcceptedSocketIsReadyToUseAndReportsRoomOnceWithoutWatchingForIt) {
    uint16_t port = 0;
    const uint32_t listener = selectedListener(&port);
    const int peer = connectLocal(port);
    Descriptors.push_back(peer);
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(listener, PLT_FD_ACCEPT) == 1; }));
    const uint32_t accepted = PLTaccept(listener, nullptr);
    ASSERT_NE(PLT_INVALID_SOCKET, accepted);
    Handles.push_back(accepted);
    const int descriptor = descriptorOf(accepted);
    ASSERT_GE(descriptor, 0);
    // Taken from the listener: no answer of a few writes waits for Nagle's delay.
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(0, getsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length));
    EXPECT_EQ(1, noDelay);
    EXPECT_TRUE(fcntl(descriptor, F_GETFL) & O_NONBLOCK);

    ASSERT_EQ(
        0, PLTasyncSelect(accepted, Reports.window(), PLTreportThread::ReportMessage, AllConnectionEvents));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(accepted, PLT_FD_WRITE) == 1; }));
    pollOnce();
    EXPECT_EQ(EPOLLIN, watchedEvents(descriptor));
    ASSERT_EQ(1, write(peer, "q", 1));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(accepted, PLT_FD_READ) == 1; }));
    EXPECT_EQ((std::vector<uint32_t>{PLT_FD_WRITE, PLT_FD_READ}), eventsOf(accepted));

    // Once full, room is watched for and reported as for any socket.
    const size_t sent = fill(accepted);
    EXPECT_EQ(EPOLLIN | EPOLLOUT, watchedEvents(descriptor));
    ASSERT_TRUE(take(peer, sent));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(accepted, PLT_FD_WRITE) == 2; }));
    // Selected anew after it has sent, it learns of room from the set.
    ASSERT_EQ(
        0, PLTasyncSelect(accepted, Reports.window(), PLTreportThread::ReportMessage, AllConnectionEvents));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(accepted, PLT_FD_WRITE) == 3; }));
    pollOnce();
    EXPECT_EQ(EPOLLIN, watchedEvents(descriptor));
    EXPECT_EQ(3u, Reports.count(accepted, PLT_FD_WRITE));
}

TEST_F(PLTsocketThreads, AListenerWhoseReportWaitsForItsAcceptAsksTheSetForNothing) {
    uint16_t port = 0;
    const uint32_t listener = selectedListener(&port);
    const int descriptor = descriptorOf(listener);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(EPOLLIN, watchedEvents(descriptor));
    Descriptors.push_back(connectLocal(port));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(listener, PLT_FD_ACCEPT) == 1; }));
    // The peer still waits and the thread has waited again: reported at every wait otherwise.
    pollOnce();
    EXPECT_EQ(0, watchedEvents(descriptor));
    const uint32_t accepted = PLTaccept(listener, nullptr);
    ASSERT_NE(PLT_INVALID_SOCKET, accepted);
    Handles.push_back(accepted);
    EXPECT_EQ(EPOLLIN, watchedEvents(descriptor));
    pollOnce();
    EXPECT_EQ(1u, Reports.count(listener, PLT_FD_ACCEPT));
    Descriptors.push_back(connectLocal(port));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(listener, PLT_FD_ACCEPT) == 2; }));
}

TEST_F(PLTsocketThreads, AnEventOfAClosedSocketIsNotTakenForTheSocketThatGetsItsHandle) {
    int peer;
    const uint32_t client = connectedSocket(&peer);
    ASSERT_TRUE(Reports.drain());
    const int descriptor = descriptorOf(client);
    // Held, the closed socket's descriptor stays open, and with it its entry in the set.
    PLTsocketReference held = PLTreferenceSocket(client);
    ASSERT_EQ(0, PLTcloseSocket(client));
    Handles.erase(std::find(Handles.begin(), Handles.end(), client));
    EXPECT_EQ(EPOLLIN, watchedEvents(descriptor));
    const uint32_t saved = PLTsetNextHandle(client);
    const uint32_t second = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
    PLTsetNextHandle(saved);
    ASSERT_EQ(client, second);
    Handles.push_back(second);
    ASSERT_EQ(0,
              PLTasyncSelect(second, Reports.window(), PLTreportThread::ReportMessage, AllConnectionEvents));
    EXPECT_EQ(PLT_SOCKET_ERROR, PLTconnect(second, loopback(Port)));
    // The handle's reports so far are the closed socket's, its connect report among them.
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(second, PLT_FD_CONNECT) == 2; }));
    const int secondPeer = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(secondPeer, 0);
    Descriptors.push_back(secondPeer);
    ASSERT_EQ(1, write(peer, "x", 1));
    pollOnce();
    EXPECT_EQ(0u, Reports.count(second, PLT_FD_READ));
    ASSERT_EQ(1, write(secondPeer, "y", 1));
    ASSERT_TRUE(Reports.waitUntil([&] { return Reports.count(second, PLT_FD_READ) == 1; }));
    char byte;
    ASSERT_EQ(1, PLTrecv(second, &byte, 1));
    EXPECT_EQ('y', byte);
    held.reset();
}
