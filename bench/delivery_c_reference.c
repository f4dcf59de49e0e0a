/* delivery_c_reference.c - a minimal C delivery loop, the reference of the delivery benchmark. */
#define _GNU_SOURCE
#include "delivery_c_reference.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

static int send_all(int sock, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t sent = send(sock, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return -1;
        }
        bytes += sent;
        size -= (size_t)sent;
    }
    return 0;
}

/* Reads until the frame's end 0x1C 0x0D has come. */
static int read_answer(int sock) {
    char buffer[4096];
    char last = 0;
    for (;;) {
        const ssize_t got = recv(sock, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return -1;
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (last == 0x1c && buffer[i] == 0x0d) {
                return 0;
            }
            last = buffer[i];
        }
    }
}

static int ends_with(const char* name, const char* suffix) {
    const size_t length = strlen(name), suffix_length = strlen(suffix);
    return length >= suffix_length && strcmp(name + length - suffix_length, suffix) == 0;
}

/* The oldest eligible file of the directory into best; 0 when there is none. */
static int find_next(const char* directory, const char* route, char* best, size_t best_size) {
    DIR* listing = opendir(directory);
    if (!listing) {
        return 0;
    }
    int found = 0;
    struct statx_timestamp best_time = {0};
    struct dirent* entry;
    while ((entry = readdir(listing)) != NULL) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || ends_with(name, ".Error") ||
            !strstr(name, route)) {
            continue;
        }
        struct statx status;
        if (statx(dirfd(listing), name, 0, STATX_TYPE | STATX_SIZE | STATX_BTIME | STATX_MTIME, &status) !=
                0 ||
            !S_ISREG(status.stx_mode) || status.stx_size == 0) {
            continue;
        }
        const struct statx_timestamp created =
            (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_mtime;
        if (!found || created.tv_sec < best_time.tv_sec ||
            (created.tv_sec == best_time.tv_sec && created.tv_nsec < best_time.tv_nsec)) {
            found = 1;
            best_time = created;
            strncpy(best, name, best_size - 1);
            best[best_size - 1] = 0;
        }
    }
    closedir(listing);
    return found;
}

int delivery_c_run(const char* directory, const char* route, uint16_t port) {
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    struct sockaddr_in address = {
        .sin_family = AF_INET, .sin_port = htons(port), .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
    if (connect(sock, (struct sockaddr*)&address, sizeof address) != 0) {
        close(sock);
        return -1;
    }
    int delivered = 0;
    char name[512];
    char path[4096];
    while (find_next(directory, route, name, sizeof name)) {
        snprintf(path, sizeof path, "%s%s", directory, name);
        const int file = open(path, O_RDONLY | O_CLOEXEC);
        struct stat status;
        if (file < 0 || fstat(file, &status) != 0) {
            delivered = -1;
            break;
        }
        char* frame = malloc((size_t)status.st_size + 3);
        const ssize_t got = read(file, frame + 1, (size_t)status.st_size);
        close(file);
        if (got != status.st_size) {
            free(frame);
            delivered = -1;
            break;
        }
        frame[0] = 0x0b;
        frame[got + 1] = 0x1c;
        frame[got + 2] = 0x0d;
        const int sent = send_all(sock, frame, (size_t)got + 3);
        free(frame);
        if (sent != 0 || read_answer(sock) != 0 || unlink(path) != 0) {
            delivered = -1;
            break;
        }
        ++delivered;
    }
    close(sock);
    return delivered;
}
