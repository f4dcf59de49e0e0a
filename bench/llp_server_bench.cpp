// llp_server_bench.cpp - round trips per second of our LLP server (an AckEngineNoQsd, each message
// made durable for KOVA MS before its ACK) against two minimal C epoll servers: one that only
// answers, and one that does the same file work before each ACK, one message at a time (write,
// sync and link both files, sync both directories). The same C load client drives all three, with
// 1, 32 and 256 connections, in one run, taking turns over five rounds (the two that write files
// one after the other, each first in turn): once with the files below the build directory, once
// on tmpfs (/dev/shm) when there is one. The rates shown are the rounds' medians, the ratios the
// medians of each round's ratio. Then the median round trip on another LLP server of the same
// process (a bare ACK server on the same network thread), alone and while 32 connections load
// ours. Last, the heap that an idle accepted connection costs: 10,000 connections spread over
// five of our servers (2,000 each, below a server's cap), opened by a load client in a process of
// its own, so that only the accepting side's memory is counted; malloc's own figure and the
// resident size, before and after.
//
//   bench/llp_server_bench [milliseconds per server and connections, 2000 by default]
//   bench/llp_server_bench --idle      (the idle connections only)
#include "AckEngineNoQsd.h"
#include "AckEngineQsd.h"
#include "COLbinaryBuffer.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAserverListener.h"
#include "KOVAserverManager.h"
#include "LLPconnection.h"
#include "NETexception.h"
#include "NETfunctions.h"
#include "NETserverListener.h"
#include "PLTresourceLimit.h"
#include "SenderRoute.h"
#include "TRErootInstance.h"
#include "TestFreePort.h"

#include "BENCHackServer.h"
#include "llp_c_file_peer.h"
#include "llp_c_peer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const int Connections[3] = {1, 32, 256};

/// The turns of each server at each number of connections; each turn takes its share of the time.
constexpr int Rounds = 5;

/// The idle connections' measurement: servers and connections to each.
constexpr int IdleServers = 5;
constexpr int IdlePerServer = 2000;
/// The argument that makes the process the idle connections' load client.
const char* const IdlePeerArgument = "--idle-peer";

/// A directory of its own below base, removed at the end.
std::filesystem::path workDirectory(const std::filesystem::path& base) {
    const std::filesystem::path directory = base / ("llp_server_bench.work." + std::to_string(::getpid()));
    std::filesystem::create_directories(directory / "c" / "outgoing");
    std::filesystem::create_directories(directory / "c" / "descriptors");
    return directory;
}

/// The middle value (the upper one of an even count).
double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

/// The median round trip, in microseconds, of one blocking connection to the port sending a
/// message and reading its acknowledgement in turn for the milliseconds; -1 on failure.
double medianRoundTrip(uint16_t port, int milliseconds) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string frame(llp_c_message);
    std::vector<double> times;
    char buffer[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        const auto start = std::chrono::steady_clock::now();
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        std::string answer;
        while (answer.size() < 2 || answer.compare(answer.size() - 2, 2, "\x1c\x0d") != 0) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(fd);
                return -1;
            }
            answer.append(buffer, static_cast<size_t>(got));
        }
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(fd);
    if (times.empty()) {
        return -1;
    }
    return median(std::move(times));
}

/// A configuration of count servers (AckEngineNoQsd, route "Local") on free ports, with the
/// executable's directory set to the directory.
void configureServers(Configuration& configuration, TRErootInstance& root,
                      const std::filesystem::path& directory, int count) {
    ::setenv("KOVA_EXECUTABLE_DIRECTORY", directory.c_str(), 1);
    std::ofstream(directory / "Installation.conf") << "DefaultKeyStorePassword=bench\n"
                                                      "DefaultServiceKey=bench\n"
                                                      "DefaultServiceSeed=1234567890\n";
    configuration.initialize(root.instance());
    COLlocker lock(KOVAconfigurationLock());
    configuration.setDefaults();
    senderRouteSetDefaults(configuration.kovaMs().sender().addSenderRoute());
    for (int i = 0; i < count; ++i) {
        Server& server = configuration.serverList().addServer();
        server.setDefaults();
        server.setName(("Bench" + std::to_string(i)).c_str());
        server.setPort(freeLocalPort());
        server.setRoute("Local");
        server.setAckGenerationType(AckEngineNoQsd::type());
    }
}

/// The idle connections' load client: opens count connections to each port, writes one byte to
/// standard output once all are open and keeps them until standard input ends.
int runIdlePeer(int count, const std::vector<uint16_t>& ports) {
    PLTraiseDescriptorLimit();
    std::vector<int> open;
    for (const uint16_t port : ports) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                std::perror("idle peer: connect");
                return 1;
            }
            open.push_back(fd);
        }
    }
    const char ready = 'R';
    if (::write(STDOUT_FILENO, &ready, 1) != 1) {
        return 1;
    }
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

/// The bytes malloc has handed out and not yet taken back, in every arena and mapping.
double heapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

/// The process's resident size in bytes.
double residentSize() {
    std::ifstream statm("/proc/self/statm");
    double total = 0;
    double resident = 0;
    statm >> total >> resident;
    return resident * double(::sysconf(_SC_PAGESIZE));
}

/// What the idle connections cost; negative when the measurement failed.
struct IdleCost {
    double HeapPerConnection = -1;
    double ResidentPerConnection = -1;
};

/// The sum of the listeners' open accepted connections.
uint32_t acceptedConnections(KOVAserverManager& manager) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < manager.listenerCount(); ++i) {
        count += manager.listener(i).connectionCount();
    }
    return count;
}

/// Waits up to the seconds until the listeners hold count connections; false when they did not.
bool waitForConnections(KOVAserverManager& manager, uint32_t count, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (acceptedConnections(manager) != count) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

/// Our servers' heap and resident size before and after the load client, in a process of its
/// own, has opened IdlePerServer connections to each of IdleServers servers.
IdleCost measureIdleConnections(const std::filesystem::path& base) {
    IdleCost cost;
    const std::filesystem::path directory = workDirectory(base);
    {
        TRErootInstance root;
        Configuration configuration;
        configureServers(configuration, root, directory, IdleServers);
        KOVAserverManager manager(configuration);
        manager.startAll();
        std::vector<std::string> arguments = {std::filesystem::read_symlink("/proc/self/exe").string(),
                                              IdlePeerArgument, std::to_string(IdlePerServer)};
        for (int i = 0; i < IdleServers; ++i) {
            arguments.push_back(std::to_string(manager.listener(i).port()));
        }
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        int toPeer[2];
        int fromPeer[2];
        if (::pipe2(toPeer, O_CLOEXEC) != 0 || ::pipe2(fromPeer, O_CLOEXEC) != 0) {
            return cost;
        }
        // Settled before the first look: the servers' own start is not the connections' cost.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double heapBefore = heapInUse();
        const double residentBefore = residentSize();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toPeer[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromPeer[1], STDOUT_FILENO);
        pid_t peer = -1;
        const int spawned = ::posix_spawn(&peer, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toPeer[0]);
        ::close(fromPeer[1]);
        char ready = 0;
        const uint32_t total = IdleServers * IdlePerServer;
        if (spawned == 0 && ::read(fromPeer[0], &ready, 1) == 1 && waitForConnections(manager, total, 60)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            cost.HeapPerConnection = (heapInUse() - heapBefore) / total;
            cost.ResidentPerConnection = (residentSize() - residentBefore) / total;
        }
        ::close(toPeer[1]);
        ::close(fromPeer[0]);
        if (spawned == 0) {
            int status = 0;
            ::waitpid(peer, &status, 0);
        }
        waitForConnections(manager, 0, 30);
        manager.stopAll();
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return cost;
}

/// What one pass over a file system measured.
struct Pass {
    std::string Where;
    double Ours[3] = {};
    double Plain[3] = {};
    double Files[3] = {};
    double OursToPlain[3] = {};
    double OursToFiles[3] = {};
    double IdleMedian = -1;
    double LoadedMedian = -1;
    double LoadRate = 0;
};

/// One pass with the files below base; latency also measures the other server's round trips.
Pass runPass(const std::filesystem::path& base, const std::string& where, int milliseconds, bool latency) {
    Pass pass;
    pass.Where = where;
    const std::filesystem::path directory = workDirectory(base);
    {
        TRErootInstance root;
        Configuration configuration;
        configureServers(configuration, root, directory, 1);
        KOVAserverManager manager(configuration);
        manager.startAll();
        const uint16_t ours = manager.listener(0).port();
        const uint16_t plain = llp_c_server_start(1);
        const uint16_t files = llp_c_file_server_start((directory / "c").c_str());
        // The servers take turns, round after round: a disk whose flushes slow down or speed up
        // over the run then weighs on each of them alike. The two that write files go one after
        // the other, first one and then the other first, so that neither finds the disk rested
        // more often (a virtual disk may save up flushes while idle and then spend them at once).
        std::vector<double> rates[3][3];
        const auto run = [&rates, milliseconds](int server, uint16_t port, int turn) {
            rates[server][turn].push_back(llp_c_client_run(port, Connections[turn], milliseconds / Rounds));
        };
        for (int round = 0; round < Rounds; ++round) {
            for (int turn = 0; turn < 3; ++turn) {
                run(1, plain, turn);
            }
        }
        for (int round = 0; round < Rounds; ++round) {
            for (int turn = 0; turn < 3; ++turn) {
                if (round % 2 == 0) {
                    run(0, ours, turn);
                    run(2, files, turn);
                } else {
                    run(2, files, turn);
                    run(0, ours, turn);
                }
            }
        }
        for (int turn = 0; turn < 3; ++turn) {
            pass.Ours[turn] = median(rates[0][turn]);
            pass.Plain[turn] = median(rates[1][turn]);
            pass.Files[turn] = median(rates[2][turn]);
            std::vector<double> toPlain;
            std::vector<double> toFiles;
            for (int round = 0; round < Rounds; ++round) {
                toPlain.push_back(rates[0][turn][round] / rates[1][turn][round]);
                toFiles.push_back(rates[0][turn][round] / rates[2][turn][round]);
            }
            pass.OursToPlain[turn] = median(toPlain);
            pass.OursToFiles[turn] = median(toFiles);
        }
        if (latency) {
            BENCHackServer other;
            pass.IdleMedian = medianRoundTrip(other.port(), milliseconds);
            std::atomic<double> rate{0};
            std::thread load([&] { rate = llp_c_client_run(ours, 32, milliseconds + 1000); });
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            pass.LoadedMedian = medianRoundTrip(other.port(), milliseconds);
            load.join();
            pass.LoadRate = rate;
        }
        manager.stopAll();
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return pass;
}

} // namespace

void printIdleCost(const IdleCost& cost) {
    std::printf("Idle accepted connections (%d over %d servers, the load client in another process):\n",
                IdleServers * IdlePerServer, IdleServers);
    if (cost.HeapPerConnection < 0) {
        std::printf("  the measurement failed\n");
        return;
    }
    std::printf("  heap (malloc's figure)       %10.0f bytes per connection\n", cost.HeapPerConnection);
    std::printf("  resident size                %10.0f bytes per connection\n", cost.ResidentPerConnection);
}

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], IdlePeerArgument) == 0) {
        std::vector<uint16_t> ports;
        for (int i = 3; i < argc; ++i) {
            ports.push_back(static_cast<uint16_t>(std::atoi(argv[i])));
        }
        return runIdlePeer(std::atoi(argv[2]), ports);
    }
    // 256 connections on each side of three servers, or the 10,000 idle ones, take more
    // descriptors than the usual soft limit.
    PLTraiseDescriptorLimit();
    AckEngineQsd::sInitializeType();
    AckEngineNoQsd::sInitializeType();
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    if (argc > 1 && std::strcmp(argv[1], "--idle") == 0) {
        printIdleCost(measureIdleConnections(executable.parent_path()));
        return 0;
    }
    const int milliseconds = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::vector<Pass> passes;
    passes.push_back(runPass(executable.parent_path(), "build directory's disk", milliseconds, true));
    if (std::filesystem::is_directory("/dev/shm")) {
        passes.push_back(runPass("/dev/shm", "tmpfs (/dev/shm)", milliseconds, false));
    }
    const char* names[3] = {"our LLP server", "C epoll ACK peer", "C peer with the file work"};
    for (const Pass& pass : passes) {
        std::printf("Files on the %s:\n", pass.Where.c_str());
        for (int turn = 0; turn < 3; ++turn) {
            std::printf(" %d connection(s):\n", Connections[turn]);
            const double* rates[3] = {pass.Ours, pass.Plain, pass.Files};
            for (int server = 0; server < 3; ++server) {
                std::printf("  %-28s %10.0f round trips/s\n", names[server], rates[server][turn]);
            }
            std::printf("  ours / C epoll ACK peer      %10.5f\n", pass.OursToPlain[turn]);
            std::printf("  ours / C peer with files     %10.5f\n", pass.OursToFiles[turn]);
        }
        if (pass.IdleMedian >= 0) {
            std::printf(" Median round trip on another LLP server of the process:\n");
            std::printf("  alone                        %10.1f us\n", pass.IdleMedian);
            std::printf("  while 32 connections load ours (%.0f round trips/s) %10.1f us\n", pass.LoadRate,
                        pass.LoadedMedian);
        }
    }
    printIdleCost(measureIdleConnections(executable.parent_path()));
    return 0;
}
