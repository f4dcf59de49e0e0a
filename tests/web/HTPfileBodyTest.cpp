// HTPfileBodyTest.cpp - file answers of the real web server against plain sockets: a file goes out
// a piece at a time as the peer takes it, a peer that stops reading holds one piece and no HL7
// traffic, and a peer that reads steadily gets the whole answer however long it takes.
#include "TEMtestLlpPeer.h"
#include "TEMtestServer.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using HTPfileBodyThreads = TEMtestServer;
using Clock = std::chrono::steady_clock;

/// A connection to the server whose receive buffer is small, so that what it does not read stays
/// with the server; the request is sent at once.
int requestWithSmallWindow(uint16_t port, const std::string& path) {
    const int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int size = 16384;
    setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address));
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_EQ(ssize_t(request.size()), ::send(peer, request.data(), request.size(), MSG_NOSIGNAL));
    return peer;
}

/// Bytes that show where each part of a stream came from.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    }
    return bytes;
}

/// Reads at most count bytes, a piece of at most 16 KiB every pause, until the peer closes, count
/// bytes have come or nothing comes for 10 s.
std::string readSteadily(int peer, size_t count, std::chrono::milliseconds pause) {
    std::string bytes;
    std::vector<char> buffer(16 << 10);
    while (bytes.size() < count) {
        pollfd wait{peer, POLLIN, 0};
        if (poll(&wait, 1, 10000) != 1) {
            break;
        }
        const ssize_t got = ::read(peer, buffer.data(), std::min(buffer.size(), count - bytes.size()));
        if (got <= 0) {
            break;
        }
        bytes.append(buffer.data(), got);
        std::this_thread::sleep_for(pause);
    }
    return bytes;
}

TEST_F(HTPfileBodyThreads, StalledDownloadsOfALargeFileHoldOnePieceEachAndHl7GoesOn) {
    // 200 MB that take no disk: a file with a hole.
    std::filesystem::resize_file(Base.write("web/large.bin", ""), 200u << 20);
    start();
    TEMtestLlpEcho llp;
    ASSERT_TRUE(llp.roundTrip("before"));

    std::vector<int> peers;
    for (int i = 0; i < 16; ++i) {
        peers.push_back(requestWithSmallWindow(Port, "/large.bin"));
    }
    // Answers are made in arrival order: once a later page is answered, the 16 files are on their
    // way, and each connection has stalled after what the sockets hold.
    ASSERT_TRUE(eventually([&] { return Server->connectionCount() == 16; }));
    EXPECT_EQ("x Y\n", ask("/x.html").body);
    ASSERT_TRUE(eventually([&] { return Server->connectionCount() == 16; }));

    EXPECT_TRUE(llp.roundTrip("during"));
    EXPECT_GT(Server->peakFileBytesHeld(), 0u);
    EXPECT_LE(Server->peakFileBytesHeld(), 256u << 10);
    EXPECT_EQ(16u, Server->connectionCount()); // none has got its file

    for (int peer : peers) {
        ::close(peer);
    }
    EXPECT_TRUE(eventually([&] { return Server->connectionCount() == 0; }));
    EXPECT_TRUE(llp.roundTrip("after"));
}

TEST_F(HTPfileBodyThreads, APeerThatKeepsReadingGetsTheWholeFileAndOneThatStopsIsCut) {
    const std::string body = pattern(4u << 20);
    Base.write("web/steady.bin", body);
    start();
    // The graceful close of an answer waits this long for the peer to take something.
    Server->setIdleTimeout(300);

    // 16 KiB every 5 ms: the peer always takes bytes, and needs over a second for the answer.
    const int steady = requestWithSmallWindow(Port, "/steady.bin");
    const auto begin = Clock::now();
    const std::string answer = readSteadily(steady, SIZE_MAX, std::chrono::milliseconds(5));
    ASSERT_GT(Clock::now() - begin, std::chrono::milliseconds(900)); // the reading outlasted the time-out
    const size_t head = answer.find("\r\n\r\n");
    ASSERT_NE(std::string::npos, head);
    EXPECT_EQ(0u, answer.find("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(body.size(), answer.size() - head - 4);
    EXPECT_TRUE(body == answer.substr(head + 4)) << "the body differs";
    ::close(steady);

    // A peer that stops taking bytes is cut once nothing has left for the time-out.
    const int stopping = requestWithSmallWindow(Port, "/steady.bin");
    EXPECT_EQ(1u << 20, readSteadily(stopping, 1u << 20, std::chrono::milliseconds(0)).size());
    EXPECT_TRUE(eventually([&] { return Server->connectionCount() == 0; }));
    ::close(stopping);
}

} // namespace
