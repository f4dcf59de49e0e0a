// llp_server_bench.cpp - round trips per second of our LLP server (an AckEngineNoQsd, each message
// written for KOVA MS before its ACK) against two minimal C epoll servers: one that only answers,
// and one that does the same file work before each ACK (write, sync and link both files, sync both
// directories). The same C load client drives all three, with 1 and with 32 connections, in one
// run; every file lands below the build directory. Prints the rates and the ratios.
//
//   bench/llp_server_bench [milliseconds per turn, 2000 by default]
#include "AckEngineNoQsd.h"
#include "AckEngineQsd.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAserverListener.h"
#include "KOVAserverManager.h"
#include "SenderRoute.h"
#include "TRErootInstance.h"

#include "llp_c_file_peer.h"
#include "llp_c_peer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

/// A directory of its own beside the executable, removed at the end.
std::filesystem::path workDirectory() {
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path directory =
        executable.parent_path() / ("llp_server_bench.work." + std::to_string(::getpid()));
    std::filesystem::create_directories(directory / "c" / "outgoing");
    std::filesystem::create_directories(directory / "c" / "descriptors");
    return directory;
}

} // namespace

int main(int argc, char** argv) {
    const int milliseconds = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::filesystem::path directory = workDirectory();
    ::setenv("KOVA_EXECUTABLE_DIRECTORY", directory.c_str(), 1);
    std::ofstream(directory / "Installation.conf") << "DefaultKeyStorePassword=bench\n"
                                                      "DefaultServiceKey=bench\n"
                                                      "DefaultServiceSeed=1234567890\n";
    double rates[3][2] = {};
    {
        AckEngineQsd::sInitializeType();
        AckEngineNoQsd::sInitializeType();
        TRErootInstance root;
        Configuration configuration;
        configuration.initialize(root.instance());
        {
            COLlocker lock(KOVAconfigurationLock());
            configuration.setDefaults();
            senderRouteSetDefaults(configuration.kovaMs().sender().addSenderRoute());
            Server& server = configuration.serverList().addServer();
            server.setDefaults();
            server.setName("Bench");
            server.setPort(0);
            server.setRoute("Local");
            server.setAckGenerationType(AckEngineNoQsd::type());
        }
        KOVAserverManager manager(configuration);
        manager.startAll();
        const uint16_t ours = manager.listener(0).port();
        const uint16_t plain = llp_c_server_start(1);
        const uint16_t files = llp_c_file_server_start((directory / "c").c_str());
        const int connections[2] = {1, 32};
        for (int turn = 0; turn < 2; ++turn) {
            rates[0][turn] = llp_c_client_run(ours, connections[turn], milliseconds);
            rates[1][turn] = llp_c_client_run(plain, connections[turn], milliseconds);
            rates[2][turn] = llp_c_client_run(files, connections[turn], milliseconds);
        }
        manager.stopAll();
    }
    const char* names[3] = {"our LLP server", "C epoll ACK peer", "C peer with the file work"};
    for (int turn = 0; turn < 2; ++turn) {
        std::printf("%d connection(s):\n", turn == 0 ? 1 : 32);
        for (int server = 0; server < 3; ++server) {
            std::printf("  %-28s %10.0f round trips/s\n", names[server], rates[server][turn]);
        }
        std::printf("  ours / C epoll ACK peer      %10.5f\n", rates[0][turn] / rates[1][turn]);
        std::printf("  ours / C peer with files     %10.5f\n", rates[0][turn] / rates[2][turn]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return 0;
}
