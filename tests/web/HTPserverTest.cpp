// Tests of the HTTP server base over real sockets: one request and one answer per connection,
// the bounds on peers, and the handlers' errors.
#include "HTPserver.h"
#include "HTPconnection.h"

#include "COLerror.h"
#include "HTPrequest.h"
#include "HTPresponse.h"
#include "NETfunctions.h"
#include "TestLoopback.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Incremented on the server's side and read by the test thread, hence atomic. All tests in the
// process share it, so a test that checks it sets it to zero first.
std::atomic<int> gDispatches{0};

// Answers GET and POST with the method, the path and the body it received; "/big" with 40000
// bytes, "/huge" with 32 MiB, "/throw" by throwing.
class EchoConnection : public HTPconnection {
public:
    using HTPconnection::HTPconnection;

    void handleRequest(HTPrequest& request) override { answer(request); }
    void handlePost(HTPrequest& request) override { answer(request); }

private:
    void answer(HTPrequest& request) {
        ++gDispatches;
        const std::string path = request.path().c_str();
        if (path == "/throw") {
            // Text is set before the throw so that a test can check that none of it reaches the
            // client.
            response().setText("half built", "txt");
            throw COLerror("handler failed", 0x80000100);
        }
        if (path == "/big" || path == "/huge") {
            // 32u << 20 is 33554432 bytes, enough that sending stalls when the peer does not read.
            response().setText(std::string(path == "/big" ? 40000 : 32u << 20, 'b').c_str(), "txt");
        } else {
            // The space after the path stays even when the body is empty, so a GET of /slow is
            // answered with "GET /slow " and the tests expect that trailing space.
            std::string text = std::string(request.method().c_str()) + " " + path + " ";
            text.append(request.body(), request.bodyLength());
            response().setText(text.c_str(), "txt");
        }
        // A throw above skips this call, which leaves the answer to the server base.
        sendResponse();
    }
};

class EchoServer : public HTPserver {
public:
    EchoServer() {
        // Port 0 lets the system choose a free port, which the tests then read from port().
        // Calling listen() in this constructor body, not in the base's, means that the overrides
        // below are already in force.
        listen(0, NEThostToAddress("127.0.0.1"));
        // Allows for onListening() coming from another thread after listen() has returned. Gives
        // up after 500 waits of 10 ms, about 5 s.
        for (int i = 0; i < 500 && !Listening; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(Listening);
    }
    ~EchoServer() override {
        // Closing and waiting belong here and not in the base destructor: by then the overrides
        // and Listening would be gone while connections could still be using the server.
        close();
        waitUntilUnused();
    }
    // Nothing in this class deletes the connection; the caller takes it over.
    HTPconnection* createRequestHandler() override { return new EchoConnection(acceptedSocket(), this); }
    void onListening() override { Listening = true; }

    // Waits until the count of live connections is the one given.
    bool waitForConnections(uint32_t count) {
        // Polls for about 10 s at most. Running out of time only returns false, so callers must
        // check the result.
        for (int i = 0; i < 1000; ++i) {
            if (connectionCount() == count) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

private:
    std::atomic<bool> Listening{false};
};

void sendAll(int socket, const std::string& bytes) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would end
    // the test program. A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(ssize_t(bytes.size()), ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL));
}

std::string exchange(uint16_t port, const std::string& request) {
    const int socket = connectLocal(port);
    sendAll(socket, request);
    std::string answer = receiveUntilClosed(socket);
    ::close(socket);
    return answer;
}

// Without a line end, find() gives npos and the whole text comes back, so an empty answer yields
// an empty status line.
std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    // The search resumes one character after the last hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

TEST(HTPserverThreads, ARequestSentAByteAtATimeIsAnsweredOnceAndClosed) {
    EchoServer server;
    gDispatches = 0;
    const int socket = connectLocal(server.port());
    const std::string request = "GET /slow HTTP/1.1\r\nHost: x\r\n\r\n";
    for (char byte : request) {
        // The pause after each byte lets the server see the request in many small pieces, so it
        // has to collect them until the blank line arrives.
        sendAll(socket, std::string(1, byte));
        std::this_thread::sleep_for(2ms);
    }
    bool closed = false;
    const std::string answer = receiveUntilClosed(socket, &closed);
    ::close(socket);
    EXPECT_TRUE(closed);
    EXPECT_EQ("HTTP/1.1 200 OK", statusLine(answer));
    EXPECT_NE(std::string::npos, answer.find("\r\nConnection: close\r\n"));
    EXPECT_EQ("GET /slow ", answer.substr(answer.find("\r\n\r\n") + 4));
    // One dispatch shows that no incomplete request was handed to the handler on the way.
    EXPECT_EQ(1, gDispatches);
    EXPECT_TRUE(server.waitForConnections(0));
}

TEST(HTPserverThreads, RefusedRequestsAreAnsweredWithoutBody) {
    EchoServer server;
    // A lower-case "get" is refused like an unknown method, with 501. A line that does not parse,
    // an overlong one and a negative length give 400 instead.
    const struct {
        std::string request;
        std::string status;
    } cases[] = {
        {"PUT /x HTTP/1.1\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
        {"get /x HTTP/1.1\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
        {"HEAD /x HTTP/1.1\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST /x HTTP/1.1\r\nContent-Length: -5\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        // Answered before the body is sent at all.
        {"POST /x HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n", "HTTP/1.1 413 Payload Too Large"},
    };
    for (const auto& test : cases) {
        // Cut to 40 characters because one of the requests is longer than 20000.
        SCOPED_TRACE(test.request.substr(0, 40));
        const std::string answer = exchange(server.port(), test.request);
        EXPECT_EQ(test.status, statusLine(answer));
        EXPECT_EQ(std::string::npos, answer.find("Content-Length"));
        // The answer ends with the blank line after the headers, so no body follows.
        EXPECT_EQ("\r\n\r\n", answer.substr(answer.size() - 4));
        EXPECT_NE(std::string::npos, answer.find("\r\nConnection: close\r\n"));
    }
    EXPECT_TRUE(server.waitForConnections(0));
}

TEST(HTPserverThreads, LargeBodiesGoBothWaysWhole) {
    EchoServer server;
    // The size must match the Content-Length written out in the request below.
    const std::string body(40000, 'p');
    std::string answer =
        exchange(server.port(),
                 "POST /echo HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 40000\r\n\r\n" + body);
    EXPECT_EQ("HTTP/1.1 200 OK", statusLine(answer));
    EXPECT_EQ("POST /echo " + body, answer.substr(answer.find("\r\n\r\n") + 4));

    answer = exchange(server.port(), "GET /big HTTP/1.1\r\n\r\n");
    EXPECT_NE(std::string::npos, answer.find("Content-Length: 40000\r\n"));
    EXPECT_EQ(std::string(40000, 'b'), answer.substr(answer.find("\r\n\r\n") + 4));
}

TEST(HTPserverThreads, OnlyTheFirstRequestOfAConnectionIsAnswered) {
    EchoServer server;
    // Both requests leave in one send, so the second may already have reached the server when the
    // first is answered.
    const std::string answer = exchange(server.port(), "GET /one HTTP/1.1\r\n\r\nGET /two HTTP/1.1\r\n\r\n");
    // The echoed text holds only method, path and body, so each "HTTP/1.1" found is a status line.
    EXPECT_EQ(1u, count(answer, "HTTP/1.1"));
    EXPECT_EQ("GET /one ", answer.substr(answer.find("\r\n\r\n") + 4));
}

TEST(HTPserverThreads, APostWhoseBodyNeverCompletesIsNotAnswered) {
    EchoServer server;
    gDispatches = 0;
    const int socket = connectLocal(server.port());
    // Ten bytes are promised and three sent. Shutting down only the sending side afterwards tells
    // the server that no more will come, while an answer could still be received.
    sendAll(socket, "POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    ::shutdown(socket, SHUT_WR);
    bool closed = false;
    EXPECT_EQ("", receiveUntilClosed(socket, &closed));
    EXPECT_TRUE(closed);
    ::close(socket);
    EXPECT_EQ(0, gDispatches);
    EXPECT_TRUE(server.waitForConnections(0));
}

TEST(HTPserverThreads, SlowAndSilentPeersAreClosedAfterTheirTimeOuts) {
    EchoServer server;
    // The two limits are set apart so that each peer below meets a different one: the silent peer
    // the 300 ms, the trickling peer the 1000 ms.
    server.setIdleTimeout(300);
    server.setRequestTimeout(1000);
    const auto start = std::chrono::steady_clock::now();

    const int silent = connectLocal(server.port());
    bool closed = false;
    EXPECT_EQ("", receiveUntilClosed(silent, &closed));
    EXPECT_TRUE(closed);
    ::close(silent);

    // Never silent for the idle time-out, but never done either.
    const int trickle = connectLocal(server.port());
    std::atomic<bool> trickleClosed{false};
    // Receiving blocks, so it runs on its own thread while this one goes on sending.
    std::thread reader([&] {
        bool gone = false;
        receiveUntilClosed(trickle, &gone);
        trickleClosed = gone;
    });
    // Gaps of 150 ms stay under the idle time-out, and 12 of them make 1800 ms, well past the
    // request time-out. The loop ends early once the reader has seen the close.
    for (int i = 0; i < 12 && !trickleClosed; ++i) {
        ::send(trickle, "G", 1, MSG_NOSIGNAL);
        std::this_thread::sleep_for(150ms);
    }
    // The flag is final only after the join, and the reader uses the socket until then, so both
    // the check and the close come later.
    reader.join();
    EXPECT_TRUE(trickleClosed);
    ::close(trickle);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(server.waitForConnections(0));
}

TEST(HTPserverThreads, APeerThatNeverReadsItsAnswerIsClosed) {
    EchoServer server;
    server.setIdleTimeout(300);
    const int socket = connectLocal(server.port());
    int small = 4096;
    // A small receive buffer keeps the client's side from taking in much of the answer, so the
    // server's sending gets stuck.
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sendAll(socket, "GET /huge HTTP/1.1\r\n\r\n");
    // The client's socket is still open here, so the count can only fall to zero by the server's
    // own doing.
    EXPECT_TRUE(server.waitForConnections(0));
    ::close(socket);
}

TEST(HTPserverThreads, AConnectionBeyondTheCapIsClosedWhileTheOthersAreServed) {
    EchoServer server;
    server.setMaxConnections(2);
    const int first = connectLocal(server.port());
    const int second = connectLocal(server.port());
    // Both must be counted before the third connects, or the third might not be over the cap.
    ASSERT_TRUE(server.waitForConnections(2));
    const int third = connectLocal(server.port());
    bool closed = false;
    EXPECT_EQ("", receiveUntilClosed(third, &closed));
    EXPECT_TRUE(closed);
    ::close(third);
    for (int socket : {first, second}) {
        sendAll(socket, "GET /served HTTP/1.1\r\n\r\n");
        EXPECT_EQ("HTTP/1.1 200 OK", statusLine(receiveUntilClosed(socket)));
        ::close(socket);
    }
}

TEST(HTPserverThreads, AThrowingHandlerIsAnswered500AndTheServerGoesOn) {
    EchoServer server;
    const std::string answer = exchange(server.port(), "GET /throw HTTP/1.1\r\n\r\n");
    EXPECT_EQ("HTTP/1.1 500 Internal Server Error", statusLine(answer));
    EXPECT_EQ(std::string::npos, answer.find("half built"));
    // A second connection to the same server shows that the error ended only the one that caused
    // it.
    EXPECT_EQ("HTTP/1.1 200 OK", statusLine(exchange(server.port(), "GET /next HTTP/1.1\r\n\r\n")));
    EXPECT_TRUE(server.waitForConnections(0));
}

TEST(HTPserverThreads, TheServerReleasesTheConnectionsStillLiveWhenItGoes) {
    int socket = -1;
    {
        EchoServer server;
        socket = connectLocal(server.port());
        // Makes sure the server has taken the connection on; otherwise its destructor might run
        // with nothing to release.
        ASSERT_TRUE(server.waitForConnections(1));
    }
    bool closed = false;
    // The server is already destroyed here, while the client has not closed its end.
    receiveUntilClosed(socket, &closed);
    EXPECT_TRUE(closed);
    ::close(socket);
}

} // namespace
