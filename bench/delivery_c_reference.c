/* delivery_c_reference.c - a minimal C delivery loop, the reference of the delivery benchmark. */
#define _GNU_SOURCE
#include "delivery_c_reference.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* Delivers a directory's files over one TCP connection, one at a time and the earliest first, and
   unlinks each once it has been answered. delivery_c_run asks list_batch for a batch, which a
   bounded heap limits to the earliest entries before they are sorted, and deliver frames each file
   and waits for its answer. The created time, with the name for ties, decides the order; the
   written time only tells is_young whether to hold a file back. Entries own their names, which the
   run frees after each batch. */
struct entry {
    char* name;
    long long created_sec;
    long created_nsec;
    long long written_sec;
    long written_nsec;
};

/* send may take only part of the bytes, so the loop moves on by what was taken. MSG_NOSIGNAL turns
   a closed peer into an error return instead of a SIGPIPE that would end the process. */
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
    /* Kept across reads, so an end split between two of them is still found. */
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

static int is_digit(char c) { return c >= '0' && c <= '9'; }

/* Names with digit runs compared as numbers; equal that way, byte order. */
static int name_compare(const char* a, const char* b) {
    const char *i = a, *j = b;
    while (*i && *j) {
        if (is_digit(*i) && is_digit(*j)) {
            /* With leading zeros skipped, the longer run is the larger number and nothing can
               overflow: 9 comes before 10 by length, and 007 equals 7. */
            while (*i == '0') {
                ++i;
            }
            while (*j == '0') {
                ++j;
            }
            const char *i_end = i, *j_end = j;
            while (is_digit(*i_end)) {
                ++i_end;
            }
            while (is_digit(*j_end)) {
                ++j_end;
            }
            if (i_end - i != j_end - j) {
                return i_end - i < j_end - j ? -1 : 1;
            }
            const int order = strncmp(i, j, (size_t)(i_end - i));
            if (order != 0) {
                return order;
            }
            i = i_end;
            j = j_end;
            continue;
        }
        if (*i != *j) {
            return (unsigned char)*i < (unsigned char)*j ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (*i || *j) {
        return *j ? -1 : 1;
    }
    /* a07 and a7 tie above, so the bytes decide and a07 comes first; only identical names compare
       equal. */
    return strcmp(a, b);
}

static int earlier(const struct entry* a, const struct entry* b) {
    if (a->created_sec != b->created_sec) {
        return a->created_sec < b->created_sec;
    }
    if (a->created_nsec != b->created_nsec) {
        return a->created_nsec < b->created_nsec;
    }
    return name_compare(a->name, b->name) < 0;
}

/* A binary heap whose top is the latest entry held. */
static void sift_up(struct entry* heap, size_t at) {
    /* A new entry rises past each parent that is earlier than it, so the latest one ends at index
       0. */
    while (at > 0) {
        const size_t parent = (at - 1) / 2;
        if (!earlier(&heap[parent], &heap[at])) {
            return;
        }
        const struct entry swap = heap[parent];
        heap[parent] = heap[at];
        heap[at] = swap;
        at = parent;
    }
}

static void sift_down(struct entry* heap, size_t count, size_t at) {
    for (;;) {
        size_t latest = at;
        const size_t left = 2 * at + 1, right = left + 1;
        if (left < count && earlier(&heap[latest], &heap[left])) {
            latest = left;
        }
        if (right < count && earlier(&heap[latest], &heap[right])) {
            latest = right;
        }
        if (latest == at) {
            return;
        }
        const struct entry swap = heap[latest];
        heap[latest] = heap[at];
        heap[at] = swap;
        at = latest;
    }
}

static int compare_entries(const void* a, const void* b) {
    const struct entry* left = a;
    const struct entry* right = b;
    return earlier(left, right) ? -1 : earlier(right, left) ? 1 : 0;
}

/* Lists the directory once into batch, the earliest first; returns the count, -1 on failure. */
static int list_batch(const char* directory, const char* route, struct entry* batch) {
    DIR* listing = opendir(directory);
    if (!listing) {
        return -1;
    }
    size_t count = 0;
    struct dirent* found;
    while ((found = readdir(listing)) != NULL) {
        const char* name = found->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || ends_with(name, ".Error") ||
            !strstr(name, route)) {
            continue;
        }
        struct statx status;
        /* The name is resolved against the open directory, and with no flags a symbolic link is
           followed to its target. A file that vanished since readdir fails here and is skipped. */
        if (statx(dirfd(listing), name, 0, STATX_TYPE | STATX_SIZE | STATX_BTIME | STATX_MTIME, &status) !=
                0 ||
            !S_ISREG(status.stx_mode) || status.stx_size == 0) {
            continue;
        }
        /* Not every file system records a birth time; the mask tells whether one was filled in. */
        const struct statx_timestamp created =
            (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_mtime;
        struct entry candidate = {NULL, created.tv_sec, created.tv_nsec, status.stx_mtime.tv_sec,
                                  status.stx_mtime.tv_nsec};
        /* Borrowed from the directory entry, which the next readdir may overwrite, so the name is
           copied once the entry is kept. */
        candidate.name = (char*)name;
        if (count < DELIVERY_C_BATCH) {
            candidate.name = strdup(name);
            batch[count] = candidate;
            sift_up(batch, count++);
        } else if (earlier(&candidate, &batch[0])) {
            /* The batch is full, so an earlier candidate replaces the latest entry held. With room
               for three and times 2, 5 and 9 held, a file of time 4 drops the 9. */
            free(batch[0].name);
            candidate.name = strdup(name);
            batch[0] = candidate;
            sift_down(batch, count, 0);
        }
    }
    closedir(listing);
    /* The heap only fixes which entry is on top, so the kept ones still need sorting. */
    qsort(batch, count, sizeof *batch, compare_entries);
    return (int)count;
}

/* Whether a file last written then may still be written. */
static int is_young(const struct entry* file) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    /* Written at 10.9 s and seen at 12.1 s gives 2000 - 800 = 1200 ms, so not young. A time a
       second or more ahead of the clock does not count as young either. */
    const long long age_ms =
        (now.tv_sec - file->written_sec) * 1000LL + (now.tv_nsec - file->written_nsec) / 1000000L;
    return age_ms < 1000 && age_ms > -1000;
}

/* Sends the file; 1 delivered, 0 gone, -1 on failure. */
static int deliver(int sock, const char* path) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return errno == ENOENT ? 0 : -1;
    }
    struct stat status;
    if (fstat(file, &status) != 0) {
        close(file);
        return -1;
    }
    /* Three framing bytes surround the content: 5 bytes make a frame of 8, with 0x0B at 0, the
       content at 1 to 5 and 0x1C 0x0D at 6 and 7. */
    char* frame = malloc((size_t)status.st_size + 3);
    const ssize_t got = read(file, frame + 1, (size_t)status.st_size);
    close(file);
    if (got != status.st_size) {
        free(frame);
        return -1;
    }
    frame[0] = 0x0b;
    frame[got + 1] = 0x1c;
    frame[got + 2] = 0x0d;
    const int sent = send_all(sock, frame, (size_t)got + 3);
    free(frame);
    /* The unlink comes last, so a failed send or a missing answer leaves the file in the
       directory. */
    if (sent != 0 || read_answer(sock) != 0 || unlink(path) != 0) {
        return -1;
    }
    return 1;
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
    struct entry* batch = malloc(DELIVERY_C_BATCH * sizeof *batch);
    int delivered = 0;
    char path[4096];
    for (;;) {
        const int count = list_batch(directory, route, batch);
        if (count <= 0) {
            if (count < 0) {
                delivered = -1;
            }
            break;
        }
        int index = 0;
        for (; index < count && delivered >= 0; ++index) {
            /* Ends the batch instead of skipping the file, so later ones cannot overtake it; the
               next listing also reads its write time afresh. */
            if (is_young(&batch[index])) {
                struct timespec pause = {0, 10000000};
                nanosleep(&pause, NULL);
                break;
            }
            snprintf(path, sizeof path, "%s%s", directory, batch[index].name);
            const int result = deliver(sock, path);
            /* A file already gone adds 0, while a failure replaces the count so far with -1 and
               ends both loops. */
            delivered = result < 0 ? -1 : delivered + result;
        }
        for (int i = 0; i < count; ++i) {
            free(batch[i].name);
        }
        if (delivered < 0) {
            break;
        }
    }
    free(batch);
    close(sock);
    return delivered;
}
