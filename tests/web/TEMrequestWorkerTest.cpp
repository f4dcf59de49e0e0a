// TEMrequestWorkerTest.cpp - pages are made on the web server's worker, never on the network
// thread: HL7 traffic goes on while a page takes seconds, requests are answered in the order they
// came (a file, which needs no worker, meanwhile), a peer that leaves meanwhile gets nothing, and
// the shut-down waits for the page under way.
#include "TEMtestLlpPeer.h"
#include "TEMtestServer.h"

#include "COLostream.h"
#include "NETsocketDispatcher.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

/// The page "/slow.html", whose renderer sleeps for the given time and tells where it ran.
class TEMrequestWorkerThreads : public TEMtestServer {
protected:
    void startWithSlowPage(std::chrono::milliseconds sleep) {
        Base.write("web/slow.html", "<?renderer=\"TEMtestActionRenderer\"?>");
        TEMtestAction = [this, sleep](TEMrenderer&, COLostream& output) {
            OnNetworkThread = NETsocketDispatcher::instance().isNetworkThread();
            Rendering = true;
            std::this_thread::sleep_for(sleep);
            Rendering = false;
            output << "slow";
        };
        start();
    }
    void TearDown() override {
        stop();
        TEMtestAction = nullptr;
    }
    /// Sends a GET of the path on a new plain connection and returns the connection.
    int sendRequest(const std::string& path) {
        const int peer = connectLocal(Port);
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        EXPECT_EQ(ssize_t(request.size()), ::send(peer, request.data(), request.size(), MSG_NOSIGNAL));
        return peer;
    }

    std::atomic<bool> Rendering{false};
    std::atomic<bool> OnNetworkThread{true};
};

TEST_F(TEMrequestWorkerThreads, Hl7GoesOnWhileAPageRendersAndRequestsAreAnsweredInTheirOrder) {
    startWithSlowPage(std::chrono::seconds(3));
    TEMtestLlpEcho llp;
    auto slow = std::async(std::launch::async, [&] { return ask("/slow.html"); });
    ASSERT_TRUE(eventually([&] { return Rendering.load(); }));
    bool renderingWhenAnswered = true;
    auto quick = std::async(std::launch::async, [&] {
        Answer answer = ask("/x.html");
        renderingWhenAnswered = Rendering;
        return answer;
    });

    EXPECT_TRUE(llp.roundTrip("MSH|during"));
    EXPECT_TRUE(Rendering); // answered while the page still renders

    const Answer slowAnswer = slow.get();
    const Answer quickAnswer = quick.get();
    EXPECT_EQ(200, slowAnswer.status);
    EXPECT_EQ("slow", slowAnswer.body);
    EXPECT_EQ(200, quickAnswer.status);
    EXPECT_EQ("x Y\n", quickAnswer.body);
    EXPECT_FALSE(renderingWhenAnswered); // the second request waited for the first page
    EXPECT_FALSE(OnNetworkThread);
}

TEST_F(TEMrequestWorkerThreads, AFileIsAnsweredWhileAPageRenders) {
    startWithSlowPage(std::chrono::seconds(3));
    auto slow = std::async(std::launch::async, [&] { return ask("/slow.html"); });
    ASSERT_TRUE(eventually([&] { return Rendering.load(); }));
    // Not queued behind the page: the file needs no worker.
    const Answer file = ask("/plain.txt");
    EXPECT_TRUE(Rendering);
    EXPECT_EQ(200, file.status);
    EXPECT_EQ("plain text\r\nsecond line\n", file.body);
    // A HEAD of it alike, without the body.
    const Answer head = ask("/plain.txt", "-I");
    EXPECT_TRUE(Rendering);
    EXPECT_EQ("", head.body);
    EXPECT_EQ("24", head.headers["Content-Length"]);
    EXPECT_EQ("slow", slow.get().body);
    stop();
    const std::string access = log("AccessLog");
    EXPECT_EQ(2u, countOf(access, "URI:        /plain.txt"));
    EXPECT_EQ(1u, countOf(access, "URI:        /slow.html"));
}

TEST_F(TEMrequestWorkerThreads, APeerThatLeavesWhileItsPageRendersGetsNothingAndTheServerGoesOn) {
    startWithSlowPage(std::chrono::milliseconds(500));
    const int peer = sendRequest("/slow.html");
    ASSERT_TRUE(eventually([&] { return Rendering.load(); }));
    // Reset, so the server knows at once that nobody takes the answer.
    const linger reset{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(peer);
    // Queued behind the page, this one is answered once the page's answer has been dropped.
    EXPECT_EQ("x Y\n", ask("/x.html").body);
    EXPECT_TRUE(eventually([&] { return Server->connectionCount() == 0; }));
    // Both were logged as they were taken up.
    const std::string access = log("AccessLog");
    EXPECT_LT(access.find("URI:        /slow.html"), access.find("URI:        /x.html"));
}

TEST_F(TEMrequestWorkerThreads, TheShutDownWaitsForThePageUnderWayAndDropsTheQueuedOnes) {
    startWithSlowPage(std::chrono::milliseconds(500));
    const int first = sendRequest("/slow.html");
    ASSERT_TRUE(eventually([&] { return Rendering.load(); }));
    const int queued = sendRequest("/x.html");
    ASSERT_TRUE(eventually([&] { return Server->connectionCount() == 2; }));
    stop();
    EXPECT_FALSE(Rendering);
    // The page under way was finished; the queued request got no answer, only the end.
    std::string answer(64, '\0');
    answer.resize(std::max<ssize_t>(0, ::recv(first, &answer[0], answer.size(), MSG_WAITALL)));
    EXPECT_EQ(0u, answer.find("HTTP/1.1 200 OK\r\n")) << answer;
    char byte;
    EXPECT_GE(0, ::recv(queued, &byte, 1, 0));
    ::close(first);
    ::close(queued);
    EXPECT_EQ(std::string::npos, Base.read("logs/" + todaysLog("AccessLog")).find("URI:        /x.html"));
}

} // namespace
