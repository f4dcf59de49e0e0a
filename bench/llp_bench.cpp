// llp_bench.cpp - round trips per second of LLPclient and of a plain C socket client against the
// same minimal epoll LLP peer that answers every frame with a short acknowledgement.
#include "COLstring.h"
#include "LLPclient.h"

#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace {

const std::string Message = "MSH|^~\\&|KOVA|SITE|PEER|SITE|20260101120000||ADT^A01|MSG00001|P|2.3\r"
                            "PID|1||12345||DOE^JOHN\rPV1|1|I|WARD^1^1\r";
const std::string Ack =
    "\x0bMSH|^~\\&|PEER|SITE|KOVA|SITE|20260101120001||ACK|A1|P|2.3\rMSA|AA|MSG00001\r\x1c\x0d";

/// The echo-ACK peer: one epoll thread, every frame answered with Ack.
class EchoPeer {
public:
    EchoPeer() {
        Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int on = 1;
        setsockopt(Listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(Listener, 128);
        socklen_t length = sizeof address;
        getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
        Poll = epoll_create1(EPOLL_CLOEXEC);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = Listener;
        epoll_ctl(Poll, EPOLL_CTL_ADD, Listener, &event);
        Thread = std::thread([this] { run(); });
    }

    uint16_t Port;

private:
    void run() {
        epoll_event events[64];
        char buffer[65536];
        for (;;) {
            const int count = epoll_wait(Poll, events, 64, -1);
            for (int i = 0; i < count; ++i) {
                const int fd = events[i].data.fd;
                if (fd == Listener) {
                    int peer;
                    while ((peer = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
                        const int on = 1;
                        setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                        epoll_event event{};
                        event.events = EPOLLIN;
                        event.data.fd = peer;
                        epoll_ctl(Poll, EPOLL_CTL_ADD, peer, &event);
                    }
                    continue;
                }
                const ssize_t got = read(fd, buffer, sizeof buffer);
                if (got <= 0) {
                    epoll_ctl(Poll, EPOLL_CTL_DEL, fd, nullptr);
                    close(fd);
                    Pending.erase(fd);
                    continue;
                }
                std::string& pending = Pending[fd];
                pending.append(buffer, got);
                std::string replies;
                size_t end;
                while ((end = pending.find("\x1c\x0d")) != std::string::npos) {
                    pending.erase(0, end + 2);
                    replies += Ack;
                }
                if (!replies.empty()) {
                    send(fd, replies.data(), replies.size(), MSG_NOSIGNAL);
                }
            }
        }
    }

    int Listener;
    int Poll;
    std::unordered_map<int, std::string> Pending;
    std::thread Thread;
};

EchoPeer& peer() {
    static EchoPeer* peer = new EchoPeer; // runs until the process ends
    return *peer;
}

class Client : public LLPclient {
public:
    ~Client() override {
        NETconnection::disconnect();
        waitUntilUnused();
    }
    void onAcknowledgement(const COLstring&, const COLstring&) override {}
};

void BM_LLPclient(benchmark::State& state) {
    const uint16_t port = peer().Port;
    Client client;
    client.setConnectTimeout(10000);
    client.setAckTimeout(10000);
    client.connect("127.0.0.1", port);
    const COLstring message(Message.c_str());
    COLstring ack;
    for (auto _ : state) {
        client.sendMessage(message, ack);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_plainSocket(benchmark::State& state) {
    const uint16_t port = peer().Port;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    const std::string frame = "\x0b" + Message + "\x1c\x0d";
    char buffer[4096];
    for (auto _ : state) {
        send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        std::string answer;
        while (answer.size() < 2 || answer.compare(answer.size() - 2, 2, "\x1c\x0d") != 0) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                state.SkipWithError("peer closed");
                close(fd);
                return;
            }
            answer.append(buffer, got);
        }
    }
    state.SetItemsProcessed(state.iterations());
    close(fd);
}

BENCHMARK(BM_LLPclient)->UseRealTime();
BENCHMARK(BM_plainSocket)->UseRealTime();
BENCHMARK(BM_LLPclient)->Threads(32)->UseRealTime();
BENCHMARK(BM_plainSocket)->Threads(32)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
