/* bench_peer.c - the minimal C peers and load client of the benchmarks, as one command for
 * scripts that measure the whole service from outside:
 *
 *   bench_peer ack-server [port]               the C epoll ACK server (on a free port by default)
 *   bench_peer file-server <directory>         the C ACK server that does the file work first
 *                                              (<directory>/outgoing and /descriptors must exist)
 *   bench_peer load <port> <connections> <ms>  prints round trips per second
 *   bench_peer deliver <directory/> <route> <port>
 *                                              the C delivery loop; prints files and seconds
 *
 * A server prints "port <n>" on a line of its own once it listens, answers a line "count" on its
 * standard input with the frames it answered so far, and ends when its standard input does. */
#define _GNU_SOURCE
#include "delivery_c_reference.h"
#include "llp_c_file_peer.h"
#include "llp_c_peer.h"

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static atomic_ullong answered;

static void count_frame(void* context) {
    (void)context;
    atomic_fetch_add(&answered, 1);
}

static int serve(uint16_t port) {
    if (port == 0) {
        fprintf(stderr, "bench_peer: the server did not start\n");
        return 1;
    }
    printf("port %u\n", (unsigned)port);
    fflush(stdout);
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        if (strncmp(line, "count", 5) == 0) {
            printf("%llu\n", (unsigned long long)atomic_load(&answered));
            fflush(stdout);
        }
    }
    return 0;
}

static int port_of(const char* text, uint16_t* port) {
    char* end;
    const long value = strtol(text, &end, 10);
    if (*end || value < 1 || value > 65535) {
        fprintf(stderr, "bench_peer: not a port: %s\n", text);
        return 0;
    }
    *port = (uint16_t)value;
    return 1;
}

static double seconds_now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + now.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    uint16_t port;
    if ((argc == 2 || argc == 3) && strcmp(argv[1], "ack-server") == 0) {
        port = 0;
        if (argc == 3 && !port_of(argv[2], &port)) {
            return 2;
        }
        return serve(llp_c_server_start_on(port, 1, count_frame, NULL));
    }
    if (argc == 3 && strcmp(argv[1], "file-server") == 0) {
        /* The file server counts nothing: its frames are the load client's. */
        return serve(llp_c_file_server_start(argv[2]));
    }
    if (argc == 5 && strcmp(argv[1], "load") == 0 && port_of(argv[2], &port)) {
        const double rate = llp_c_client_run(port, atoi(argv[3]), atoi(argv[4]));
        if (rate < 0) {
            fprintf(stderr, "bench_peer: the load failed\n");
            return 1;
        }
        printf("%.1f\n", rate);
        return 0;
    }
    if (argc == 5 && strcmp(argv[1], "deliver") == 0 && port_of(argv[4], &port)) {
        const double started = seconds_now();
        const int delivered = delivery_c_run(argv[2], argv[3], port);
        if (delivered < 0) {
            fprintf(stderr, "bench_peer: the delivery failed\n");
            return 1;
        }
        printf("%d %.6f\n", delivered, seconds_now() - started);
        return 0;
    }
    fprintf(stderr, "usage: bench_peer ack-server [port] | file-server <directory> | load <port> <connections> <ms>"
                    " | deliver <directory/> <route> <port>\n");
    return 2;
}
