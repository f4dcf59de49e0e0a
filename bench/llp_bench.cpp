// llp_bench.cpp - LLP round trips: LLP clients against minimal C clients (a thread and a connection
// each, served by the same C ACK server on several threads), the LLP client with and without idle
// connections beside it on the network thread, and an LLP ACK server of ours against a minimal C
// epoll ACK server, both loaded by the same minimal C client. Each comparison runs its reference in
// the same run; the ratios are printed at the end.
#include "COLbinaryBuffer.h"
#include "COLstring.h"
#include "LLPclient.h"
#include "LLPconnection.h"
#include "NETexception.h"
#include "NETfunctions.h"
#include "NETserverListener.h"

#include "PLTresourceLimit.h"

#include "BENCHackServer.h"
#include "llp_c_peer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

/// The message both clients send: the C peer's frame without its framing bytes.
const std::string Message(llp_c_message + 1, std::strlen(llp_c_message) - 3);

/// The threads of the C ACK server that the client comparison uses.
constexpr int ServerThreads = 4;
/// How long each turn of the client comparison runs, connecting included.
constexpr int ClientTurnMilliseconds = 1000;

/// Round trips per second by measurement name, the last run of each benchmark.
std::map<std::string, double>& rates() {
    static std::map<std::string, double> Rates;
    return Rates;
}

uint16_t referenceServer() {
    static const uint16_t Port = llp_c_server_start(1); // runs until the process ends
    return Port;
}

/// The C ACK server on threads enough that it limits neither kind of client.
uint16_t threadedServer() {
    static const uint16_t Port = llp_c_server_start(ServerThreads);
    return Port;
}

class Client : public LLPclient {
public:
    ~Client() override {
        NETconnection::disconnect();
        waitUntilUnused();
    }
    void onAcknowledgement(const COLstring&, const COLstring&) override {}
};

/// A connection that only stays open.
class IdleConnection : public NETconnection {
public:
    ~IdleConnection() override {
        disconnect();
        waitUntilUnused();
    }
    void onError(const NETexception&) override {}
};

/// Idle connections to the reference server, kept between runs.
std::vector<std::unique_ptr<IdleConnection>>& idlePool() {
    static std::vector<std::unique_ptr<IdleConnection>> Pool;
    return Pool;
}

bool resizeIdlePool(size_t count) {
    auto& pool = idlePool();
    pool.resize(std::min(pool.size(), count));
    while (pool.size() < count) {
        pool.emplace_back(new IdleConnection);
        pool.back()->connect("127.0.0.1", referenceServer());
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (auto& connection : pool) {
        while (!connection->isConnected()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

BENCHackServer& ackServer() {
    static BENCHackServer* Server = new BENCHackServer; // runs until the process ends
    return *Server;
}

/// One LLP client's round trips with state.range(0) idle connections on the same network thread.
void BM_LLPclientBesideIdleConnections(benchmark::State& state) {
    const size_t idle = static_cast<size_t>(state.range(0));
    if (!resizeIdlePool(idle)) {
        state.SkipWithError("idle connections did not connect");
        return;
    }
    Client client;
    client.setConnectTimeout(10000);
    client.setAckTimeout(10000);
    client.connect("127.0.0.1", referenceServer());
    const COLstring message(Message.c_str());
    COLstring ack;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        client.sendMessage(message, ack);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetItemsProcessed(state.iterations());
    rates()["idle:" + std::to_string(idle)] = state.iterations() / elapsed.count();
}

/// LLP clients, each a thread with its own connection that sends and waits for the answer in turn,
/// for the milliseconds (connecting included); the round trips per second of all together, or -1.
double llpClientsRun(uint16_t port, int clients, int milliseconds) {
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::atomic<long long> acknowledged{0};
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            try {
                Client client;
                client.setConnectTimeout(10000);
                client.setAckTimeout(10000);
                client.connect("127.0.0.1", port);
                const COLstring message(Message.c_str());
                COLstring ack;
                long long count = 0;
                while (!stop.load(std::memory_order_relaxed)) {
                    client.sendMessage(message, ack);
                    ++count;
                }
                acknowledged += count;
            } catch (...) {
                failed = true;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    stop = true;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    for (std::thread& thread : threads) {
        thread.join();
    }
    return failed ? -1 : acknowledged / elapsed.count();
}

/// state.range(0) LLP clients against as many minimal C clients, a thread each, in turns.
void BM_clients(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    const uint16_t port = threadedServer();
    double reference = 0;
    double measured = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 3; ++turn) {
            reference = std::max(reference, llp_c_clients_run(port, clients, ClientTurnMilliseconds));
            measured = std::max(measured, llpClientsRun(port, clients, ClientTurnMilliseconds));
        }
    }
    if (reference <= 0 || measured <= 0) {
        state.SkipWithError("a client run failed");
        return;
    }
    state.counters["C clients round trips/s"] = reference;
    state.counters["LLP clients round trips/s"] = measured;
    state.counters["ratio"] = measured / reference;
    rates()["Cclients:" + std::to_string(clients)] = reference;
    rates()["LLPclients:" + std::to_string(clients)] = measured;
}

/// The same C client against the C server and against ours, state.range(0) connections, in turns.
void BM_ackServers(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    const uint16_t ours = ackServer().port();
    double reference = 0;
    double measured = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 3; ++turn) {
            reference = std::max(reference, llp_c_client_run(referenceServer(), connections, 500));
            measured = std::max(measured, llp_c_client_run(ours, connections, 500));
        }
    }
    if (reference <= 0 || measured <= 0) {
        state.SkipWithError("a client run failed");
        return;
    }
    state.counters["C server acks/s"] = reference;
    state.counters["LLP server acks/s"] = measured;
    state.counters["ratio"] = measured / reference;
    rates()["C:" + std::to_string(connections)] = reference;
    rates()["LLP:" + std::to_string(connections)] = measured;
}

void BM_LLPclient(benchmark::State& state) {
    Client client;
    client.setConnectTimeout(10000);
    client.setAckTimeout(10000);
    client.connect("127.0.0.1", referenceServer());
    const COLstring message(Message.c_str());
    COLstring ack;
    for (auto _ : state) {
        client.sendMessage(message, ack);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_plainSocket(benchmark::State& state) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(referenceServer());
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

BENCHMARK(BM_clients)->Arg(1)->Arg(8)->Arg(32)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LLPclientBesideIdleConnections)->Arg(0)->Arg(1000)->Arg(0)->UseRealTime();
BENCHMARK(BM_ackServers)
    ->Arg(1)
    ->Arg(32)
    ->Arg(256)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LLPclient)->UseRealTime();
BENCHMARK(BM_plainSocket)->UseRealTime();
BENCHMARK(BM_LLPclient)->Threads(32)->UseRealTime();
BENCHMARK(BM_plainSocket)->Threads(32)->UseRealTime();

void printRatio(const char* what, const std::string& measured, const std::string& reference) {
    auto& all = rates();
    if (all.count(measured) && all.count(reference) && all[reference] > 0) {
        std::printf("%-58s %.2f\n", what, all[measured] / all[reference]);
    }
}

} // namespace

int main(int argc, char** argv) {
    // 1,000 idle connections and 256 loaded ones take more descriptors than the usual soft limit.
    PLTraiseDescriptorLimit();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nRatios (ours / reference):\n");
    for (const char* clients : {"1", "8", "32"}) {
        const std::string what =
            std::string("LLP clients / C clients, round trips, ") + clients + " connections";
        printRatio(what.c_str(), std::string("LLPclients:") + clients, std::string("Cclients:") + clients);
    }
    printRatio("LLP client round trips, 1,000 idle / 0 idle connections", "idle:1000", "idle:0");
    for (const char* connections : {"1", "32", "256"}) {
        const std::string what =
            std::string("LLP ACK server / C epoll ACK server, ") + connections + " connections";
        printRatio(what.c_str(), std::string("LLP:") + connections, std::string("C:") + connections);
    }
    idlePool().clear();
    benchmark::Shutdown();
    return 0;
}
