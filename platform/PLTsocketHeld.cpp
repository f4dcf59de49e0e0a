// PLTsocketHeld.cpp - a socket read by the thread that waits for it, and the wake of that wait.
#include "PLTsocket.h"

#include "PLTerror.h"
#include "PLTsocketWatcher.h"
#include "PLTthread.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

struct PLTsocketWake {
    explicit PLTsocketWake(int descriptor) : Descriptor(descriptor) {}
    const int Descriptor;
    /// Whether the eventfd holds a count: a signal or a reset then costs no system call.
    std::atomic<bool> Signalled{false};
};

void PLTholdReads(const PLTsocketReference& socket) {
    // The watching thread is not woken for the holder's answer. A lingering hold is taken back
    // as it is, without a system call.
    PLTchangeArming(*socket, PLTarmReadsHeld, PLTarmLingering);
}

int PLTrecvHeld(const PLTsocketReference& socket, void* buffer, uint32_t size) {
    return PLTreceiveHeld(socket, buffer, size, 0);
}

void PLTreleaseReads(const PLTsocketReference& socket) {
    socket->ReadByHolder.store(true);
    // With its input events back, the set looks at the socket at once: what the holder left
    // unread, or the peer's close, reaches the watching thread as any arrival would.
    PLTchangeArming(*socket, 0, PLTarmReadsHeld | PLTarmLingering);
}

void PLTreleaseReadsSoon(const PLTsocketReference& socket) {
    uint32_t old = socket->Arming.load();
    do {
        if (!(old & PLTarmReadsHeld)) {
            return;
        }
    } while (!socket->Arming.compare_exchange_weak(old, old | PLTarmLingering));
    // Read after the change: a sweep that cleared it meanwhile has seen the hold linger.
    if (!socket->LingerListed.load()) {
        std::lock_guard<std::mutex> lock(PLTsocketMutex());
        PLTlistLingering(socket);
    }
}

int PLTreceiveHeld(const PLTsocketReference& socket, void* buffer, uint32_t size, uint32_t milliseconds) {
    if (socket->Closed.load()) {
        PLTsetLastError(PLT_ERRNO_BASE | ENOTSOCK);
        return PLT_SOCKET_ERROR;
    }
    const int descriptor = socket->Descriptor;
    // Once for the socket's life: every other call on it passes MSG_DONTWAIT.
    if (milliseconds != 0 && !socket->Blocking.load()) {
        const int flags = fcntl(descriptor, F_GETFL);
        if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0) {
            PLTsetLastError(PLTsocketErrorFromErrno(errno));
            return PLT_SOCKET_ERROR;
        }
        socket->Blocking.store(true);
    }
    if (milliseconds != 0 && socket->ReceiveTimeout.load() != milliseconds) {
        timeval limit{}; // none
        if (milliseconds != PLT_INFINITE) {
            limit.tv_sec = milliseconds / 1000;
            limit.tv_usec = (milliseconds % 1000) * 1000;
        }
        if (setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
            PLTsetLastError(PLTsocketErrorFromErrno(errno));
            return PLT_SOCKET_ERROR;
        }
        socket->ReceiveTimeout.store(milliseconds);
    }
    const ssize_t got = recv(descriptor, buffer, size, milliseconds == 0 ? MSG_DONTWAIT : 0);
    if (got < 0) {
        // A signal ends the wait early, as a time-out does: the caller looks at its clock.
        PLTsetLastError(errno == EINTR ? PLT_WSAEWOULDBLOCK : PLTsocketErrorFromErrno(errno));
        return PLT_SOCKET_ERROR;
    }
    return static_cast<int>(got);
}

void PLTinterruptHeld(const PLTsocketReference& socket) {
    // The reference keeps the descriptor open, closed socket or not. Only a socket that is no
    // longer connected refuses, and then no wait is left to end.
    shutdown(socket->Descriptor, SHUT_RD);
}

PLTsocketWake* PLTcreateSocketWake() {
    const int descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (descriptor < 0) {
        PLTsetLastError(PLTsocketErrorFromErrno(errno));
        return nullptr;
    }
    return new PLTsocketWake(descriptor);
}

void PLTsignalSocketWake(PLTsocketWake* wake) {
    if (!wake->Signalled.exchange(true)) {
        const uint64_t one = 1;
        // Only a full counter refuses, and a full counter wakes as well.
        ssize_t written = write(wake->Descriptor, &one, sizeof one);
        (void)written;
    }
}

void PLTresetSocketWake(PLTsocketWake* wake) {
    if (wake->Signalled.exchange(false)) {
        uint64_t count;
        // Nothing to read yet when the signal's write has not happened: the next wait then
        // wakes once for nothing.
        ssize_t got = read(wake->Descriptor, &count, sizeof count);
        (void)got;
    }
}

void PLTcloseSocketWake(PLTsocketWake* wake) {
    if (wake) {
        close(wake->Descriptor);
        delete wake;
    }
}

uint32_t PLTwaitForSocket(const PLTsocketReference& socket, PLTsocketWake* wake, uint32_t milliseconds) {
    pollfd descriptors[2] = {{wake->Descriptor, POLLIN, 0}, {-1, 0, 0}};
    nfds_t count = 1;
    if (socket && !socket->Closed.load()) {
        descriptors[count++] = pollfd{socket->Descriptor, POLLIN | POLLRDHUP, 0};
    }
    const int timeout = milliseconds == PLT_INFINITE ? -1
                        : milliseconds > INT_MAX     ? INT_MAX
                                                     : int(milliseconds);
    if (poll(descriptors, count, timeout) <= 0) {
        return PLT_WAIT_TIMEOUT;
    }
    if (descriptors[0].revents) {
        return PLT_WAIT_OBJECT_0 + 1;
    }
    return PLT_WAIT_OBJECT_0;
}
