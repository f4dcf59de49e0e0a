// web_bench_server.cpp - runs the web server alone, for web_bench.sh to load.
//
//   web_bench_server <WebServerConfiguration.xml> <base directory>
//
// Starts TEMwebServer with the configuration (directories relative to the base directory),
// prints "listening on <port>" and serves until SIGINT or SIGTERM.
#include "COLerror.h"
#include "TEMwebServer.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <WebServerConfiguration.xml> <base directory>\n", argv[0]);
        return 2;
    }
    // Blocked before any thread exists, so that only sigwait takes them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    try {
        TEMwebServer server;
        const uint16_t port = server.start(argv[1], argv[2]);
        std::printf("listening on %u\n", static_cast<unsigned>(port));
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stops, &signal);
    } catch (const COLerror& error) {
        std::fprintf(stderr, "%s\n", error.Description());
        return 1;
    }
    return 0;
}
