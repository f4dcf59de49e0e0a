/* llp_c_peer.c - the references of the LLP benchmark: a minimal C epoll ACK server and a minimal C
 * client, and a C client of blocking connections with a thread each. */
#define _GNU_SOURCE
#include "llp_c_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* Provides an epoll server that answers each frame end with a fixed ACK, and two load clients that
   measure such answers per second. The server's start functions all lead to llp_c_server_start_on,
   which binds a loopback port and detaches threads that run server_run. llp_c_client_run drives
   many connections from one thread, while llp_c_clients_run gives each blocking connection its
   own. Both sides find frame ends with count_frame_ends and a pending flag per connection, and
   after its first message a client sends the next only in return for an answer. */
const char llp_c_ack[] =
    "\x0bMSH|^~\\&|PEER|SITE|KOVA|SITE|20260101120001||ACK|A1|P|2.3\rMSA|AA|MSG00001\r\x1c\x0d";
const char llp_c_message[] = "\x0bMSH|^~\\&|KOVA|SITE|PEER|SITE|20260101120000||ADT^A01|MSG00001|P|2.3\r"
                             "PID|1||12345||DOE^JOHN\rPV1|1|I|WARD^1^1\r\x1c\x0d";

enum { MAX_DESCRIPTORS = 1 << 16, MAX_EVENTS = 256, READ_SIZE = 65536 };

/* Counts the frame ends in the bytes; *pending carries a 0x1C that ended the last read. */
static int count_frame_ends(const char* bytes, ssize_t count, char* pending) {
    int ends = 0;
    for (ssize_t i = 0; i < count; ++i) {
        /* If one read brings 0x1C 0x0D 0x1C and the next starts with 0x0D, the first counts one
           end and leaves the flag set, and the second counts the other. */
        if (*pending && bytes[i] == 0x0d) {
            ++ends;
        }
        *pending = bytes[i] == 0x1c;
    }
    return ends;
}

static void set_no_delay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

/* Shared by all server threads. pending is indexed by descriptor and needs no lock, because an
   accepted connection stays in the epoll set of the thread that took it. */
struct server {
    int listener;
    void (*before_ack)(void*);
    void* context;
    char pending[MAX_DESCRIPTORS];
};

/* One thread of the server: its own epoll set, with the shared listener in it. */
struct server_thread {
    struct server* server;
    int poll;
};

/* Serves the listener and this thread's own connections from one loop. The sets are
   level-triggered, so one read per event is enough: bytes left over are reported again by the next
   wait. */
static void* server_run(void* argument) {
    struct server_thread* self = argument;
    struct server* server = self->server;
    struct epoll_event events[MAX_EVENTS];
    char* buffer = malloc(READ_SIZE);
    char replies[64 * sizeof llp_c_ack];
    if (!buffer) {
        return NULL;
    }
    for (;;) {
        /* An interrupted wait returns -1, which skips the loop below and simply waits again. */
        const int count = epoll_wait(self->poll, events, MAX_EVENTS, -1);
        for (int i = 0; i < count; ++i) {
            const int fd = events[i].data.fd;
            if (fd == server->listener) {
                int peer;
                /* Takes connections until none waits. The listener is non-blocking, so a thread
                   that finds another was quicker gets an error and moves on. */
                while ((peer = accept4(server->listener, NULL, NULL, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
                    if (peer >= MAX_DESCRIPTORS) {
                        close(peer);
                        continue;
                    }
                    set_no_delay(peer);
                    /* Descriptor numbers are reused, so a flag left by an earlier connection must
                       be cleared before this one is read. */
                    server->pending[peer] = 0;
                    struct epoll_event event = {.events = EPOLLIN, .data.fd = peer};
                    epoll_ctl(self->poll, EPOLL_CTL_ADD, peer, &event);
                }
                continue;
            }
            const ssize_t got = read(fd, buffer, READ_SIZE);
            if (got <= 0) {
                epoll_ctl(self->poll, EPOLL_CTL_DEL, fd, NULL);
                close(fd);
                continue;
            }
            int ends = count_frame_ends(buffer, got, &server->pending[fd]);
            /* The hook runs once per frame, and for all frames of this read before the first of
               their replies is sent. */
            for (int k = 0; server->before_ack && k < ends; ++k) {
                server->before_ack(server->context);
            }
            while (ends > 0) {
                /* Replies are joined to save calls, up to the 64 that the buffer holds: 150 ends
                   go out as 64, 64 and 22. */
                const int batch = ends < 64 ? ends : 64;
                size_t length = 0;
                for (int k = 0; k < batch; ++k) {
                    memcpy(replies + length, llp_c_ack, sizeof llp_c_ack - 1);
                    length += sizeof llp_c_ack - 1;
                }
                send(fd, replies, length, MSG_NOSIGNAL);
                ends -= batch;
            }
        }
    }
    return NULL;
}

uint16_t llp_c_server_start(int threads) { return llp_c_server_start_with(threads, NULL, NULL); }

/* Port 0 lets the system choose a free port. */
uint16_t llp_c_server_start_with(int threads, void (*before_ack)(void*), void* context) {
    return llp_c_server_start_on(0, threads, before_ack, context);
}

uint16_t llp_c_server_start_on(uint16_t port, int threads, void (*before_ack)(void*), void* context) {
    struct server* server = calloc(1, sizeof *server);
    if (!server || threads < 1) {
        return 0;
    }
    server->before_ack = before_ack;
    server->context = context;
    server->listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    /* Lets a fixed port be bound again while old connections on it are still in TIME_WAIT. */
    setsockopt(server->listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in address = {
        .sin_family = AF_INET, .sin_port = htons(port), .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
    socklen_t length = sizeof address;
    /* getsockname writes the bound port back into address, which is how the caller learns the
       number chosen for port 0. */
    if (bind(server->listener, (struct sockaddr*)&address, sizeof address) != 0 ||
        listen(server->listener, 4096) != 0 ||
        getsockname(server->listener, (struct sockaddr*)&address, &length) != 0) {
        return 0;
    }
    for (int i = 0; i < threads; ++i) {
        struct server_thread* thread_data = calloc(1, sizeof *thread_data);
        if (!thread_data) {
            return 0;
        }
        thread_data->server = server;
        thread_data->poll = epoll_create1(EPOLL_CLOEXEC);
        /* Each waiting connection wakes one thread, which takes it. */
        struct epoll_event event = {.events = EPOLLIN | EPOLLEXCLUSIVE, .data.fd = server->listener};
        epoll_ctl(thread_data->poll, EPOLL_CTL_ADD, server->listener, &event);
        pthread_t thread;
        if (pthread_create(&thread, NULL, server_run, thread_data) != 0) {
            return 0;
        }
        /* Nothing joins these threads, so the server and thread data stay allocated for them after
           the return. */
        pthread_detach(thread);
    }
    return ntohs(address.sin_port);
}

static double seconds_now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* Keeps one message under way on each connection and returns the answers per second, or -1 if a
   connection cannot be opened or is closed during the run. */
double llp_c_client_run(uint16_t port, int connections, int milliseconds) {
    int* fds = calloc((size_t)connections, sizeof *fds);
    char* pending = calloc((size_t)connections, 1);
    const int poll = epoll_create1(EPOLL_CLOEXEC);
    /* Stays -1 until the run is complete, so each jump to done reports failure. */
    double result = -1;
    /* Counts the connections made so far, so the cleanup closes just those after a failure midway. */
    int opened = 0;
    if (!fds || !pending || poll < 0) {
        goto done;
    }
    struct sockaddr_in address = {
        .sin_family = AF_INET, .sin_port = htons(port), .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
    for (; opened < connections; ++opened) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
            if (fd >= 0) {
                close(fd);
            }
            goto done;
        }
        set_no_delay(fd);
        fds[opened] = fd;
        /* Carries the index and not the descriptor, since both fds and pending are looked up by
           it. */
        struct epoll_event event = {.events = EPOLLIN, .data.u32 = (uint32_t)opened};
        epoll_ctl(poll, EPOLL_CTL_ADD, fd, &event);
    }
    /* One message per connection starts the exchange; from then on each answer triggers the next
       send. */
    for (int i = 0; i < connections; ++i) {
        send(fds[i], llp_c_message, sizeof llp_c_message - 1, MSG_NOSIGNAL);
    }
    long long acknowledged = 0;
    struct epoll_event events[MAX_EVENTS];
    char buffer[4096];
    const double start = seconds_now();
    const double end = start + milliseconds / 1000.0;
    double now = start;
    while (now < end) {
        /* The 100 ms limit lets the end time be checked even when no answer comes. */
        const int count = epoll_wait(poll, events, MAX_EVENTS, 100);
        for (int i = 0; i < count; ++i) {
            const uint32_t index = events[i].data.u32;
            const ssize_t got = read(fds[index], buffer, sizeof buffer);
            if (got <= 0) {
                goto done;
            }
            const int ends = count_frame_ends(buffer, got, &pending[index]);
            for (int k = 0; k < ends; ++k) {
                send(fds[index], llp_c_message, sizeof llp_c_message - 1, MSG_NOSIGNAL);
            }
            acknowledged += ends;
        }
        now = seconds_now();
    }
    /* The last wait can pass the end time, so the rate uses the time really elapsed: 1000 answers
       in 0.52 s give about 1923, not 2000. */
    result = (double)acknowledged / (now - start);
done:
    for (int i = 0; i < opened; ++i) {
        close(fds[i]);
    }
    if (poll >= 0) {
        close(poll);
    }
    free(fds);
    free(pending);
    return result;
}

/* One blocking client of llp_c_clients_run. */
struct blocking_client {
    uint16_t port;
    /* Points to the one flag of llp_c_clients_run, which joins the threads before that variable
       goes out of scope. */
    volatile int* stop;
    /* Written by the client's thread alone and read after the join, so it needs no atomic access. */
    long long acknowledged;
    int failed;
};

static void* blocking_client_run(void* argument) {
    struct blocking_client* client = argument;
    struct sockaddr_in address = {
        .sin_family = AF_INET, .sin_port = htons(client->port), .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
        client->failed = 1;
        if (fd >= 0) {
            close(fd);
        }
        return NULL;
    }
    set_no_delay(fd);
    char buffer[4096];
    char pending = 0;
    /* The flag is checked between round trips, so one already begun is finished and counted. */
    while (!__atomic_load_n(client->stop, __ATOMIC_RELAXED)) {
        send(fd, llp_c_message, sizeof llp_c_message - 1, MSG_NOSIGNAL);
        int ends = 0;
        /* An answer may come in several pieces, so reading goes on until a frame end is seen. */
        while (ends == 0) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                client->failed = 1;
                close(fd);
                return NULL;
            }
            ends = count_frame_ends(buffer, got, &pending);
        }
        ++client->acknowledged;
    }
    close(fd);
    return NULL;
}

/* Returns the round trips per second of all clients together. The clock starts before the threads
   do, so connecting is part of the measured time. */
double llp_c_clients_run(uint16_t port, int clients, int milliseconds) {
    struct blocking_client* all = calloc((size_t)clients, sizeof *all);
    pthread_t* threads = calloc((size_t)clients, sizeof *threads);
    volatile int stop = 0;
    double result = -1;
    int started = 0;
    if (!all || !threads) {
        goto done;
    }
    const double start = seconds_now();
    for (; started < clients; ++started) {
        all[started].port = port;
        all[started].stop = &stop;
        /* A thread that cannot start makes the run fail through the started < clients test, but
           those already running are still stopped and joined. */
        if (pthread_create(&threads[started], NULL, blocking_client_run, &all[started]) != 0) {
            break;
        }
    }
    /* 1500 ms becomes 1 s and 500000000 ns, as the nanoseconds must stay below one second. */
    struct timespec wait = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
    nanosleep(&wait, NULL);
    __atomic_store_n(&stop, 1, __ATOMIC_RELAXED);
    const double end = seconds_now();
    long long acknowledged = 0;
    int failed = started < clients;
    for (int i = 0; i < started; ++i) {
        /* The join must come before the counts are read and the array is freed, because the
           threads write into it. */
        pthread_join(threads[i], NULL);
        acknowledged += all[i].acknowledged;
        failed |= all[i].failed;
    }
    if (!failed) {
        result = (double)acknowledged / (end - start);
    }
done:
    free(all);
    free(threads);
    return result;
}
