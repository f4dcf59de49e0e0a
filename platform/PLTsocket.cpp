// PLTsocket.cpp - TCP sockets known by handle, with readiness reported as window messages.
//
// One process-wide table maps handles to sockets. Each thread that started the socket layer has a
// watcher, the poll source of its message wait, which holds the sockets selected for its windows
// (PLTsocketWatcher.h). One mutex guards the table, the watchers and every socket's report state;
// reports are queued under it, so those of one socket keep their order. A socket leaves its
// watcher before its handle leaves the table, and its descriptor is closed when the last reference
// to it goes (the table's, a call's in progress or a pending look's): a late report for its handle
// finds nothing.
#include "PLTsocket.h"

#include "PLTcurrentThread.h"
#include "PLTerror.h"
#include "PLThandle.h"
#include "PLTmessageQueue.h"
#include "PLTsocketWatcher.h"
#include "PLTwindow.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/sockios.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

struct Table {
    std::unordered_map<uint32_t, PLTsocketRecordPtr> Sockets;
    std::unordered_map<uint32_t, PLTsocketWatcher*> Watchers; // by thread id
};

// Never destroyed: sockets may be used and closed by threads that outlive static destruction.
Table& table() {
    static Table* Instance = new Table;
    return *Instance;
}

int failWith(uint32_t error) {
    PLTsetLastError(error);
    return PLT_SOCKET_ERROR;
}

int failWithErrno(int errnoValue) { return failWith(PLTsocketErrorFromErrno(errnoValue)); }

int notASocket() { return failWith(PLT_ERRNO_BASE | ENOTSOCK); }

// The test seam of PLTsetSendFault: the errno value and how many sends still fail with it.
std::atomic<int> SendFault{0};
std::atomic<uint32_t> SendFaultsLeft{0};

// The errno value that the next send fails with instead of sending, or 0.
int takeSendFault() {
    uint32_t left = SendFaultsLeft.load(std::memory_order_relaxed);
    while (left != 0) {
        if (SendFaultsLeft.compare_exchange_weak(left, left - 1)) {
            return SendFault.load();
        }
    }
    return 0;
}

// The socket of the handle, or null with the last error set.
PLTsocketRecordPtr findSocket(uint32_t handle) {
    Table& sockets = table();
    std::lock_guard<std::mutex> lock(PLTsocketMutex());
    auto found = sockets.Sockets.find(handle);
    if (found == sockets.Sockets.end()) {
        notASocket();
        return nullptr;
    }
    return found->second;
}

// Caller holds PLTsocketMutex(). Re-enables the events of mask that the socket asked for, with
// the looks asked for, and has the socket's readiness looked at.
void enable(const PLTsocketRecordPtr& socket, uint32_t mask, uint32_t look) {
    socket->Enabled |= socket->Selected & mask;
    PLTarmForWrite(*socket);
    socket->Seen |= look;
    if (socket->Seen) {
        PLTlookAtSocketSoon(socket);
    }
}

// Ends a watcher: its sockets stay open but report nothing until selected again.
void retire(PLTsocketWatcher* watcher) {
    std::vector<PLTsocketRecordPtr> released;
    {
        Table& sockets = table();
        std::lock_guard<std::mutex> lock(PLTsocketMutex());
        auto found = sockets.Watchers.find(watcher->ThreadId);
        if (found != sockets.Watchers.end() && found->second == watcher) {
            sockets.Watchers.erase(found);
        }
        watcher->releaseAll(released);
    }
    // The descriptors of sockets closed meanwhile are closed here, outside the lock.
    delete watcher;
}

// The calling thread's watcher; a thread that ends without cleaning up retires it on the way out.
struct WatcherHolder {
    PLTsocketWatcher* Held = nullptr;
    ~WatcherHolder() {
        if (Held) {
            retire(Held);
        }
    }
};

thread_local WatcherHolder ThisThread;

void setNoDelay(int descriptor) {
    const int on = 1;
    // Only a socket that is no TCP socket refuses it, and nothing is lost then.
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in toSystem(const PLTsocketAddress& address) {
    sockaddr_in system{};
    system.sin_family = address.Family;
    system.sin_port = address.Port;
    system.sin_addr.s_addr = address.Address;
    return system;
}

void fromSystem(const sockaddr_in& system, PLTsocketAddress* address) {
    if (address) {
        *address = PLTsocketAddress();
        address->Family = system.sin_family;
        address->Port = system.sin_port;
        address->Address = system.sin_addr.s_addr;
    }
}

// Adds a socket for the descriptor to the table; closes the descriptor when no handle is left.
uint32_t addSocket(int descriptor, PLTsocketPhase state, bool nonBlocking = false) {
    const uint32_t handle = PLTnewHandle();
    if (!handle) {
        close(descriptor);
        return PLT_INVALID_SOCKET;
    }
    auto socket = std::make_shared<PLTsocketRecord>(descriptor, handle);
    socket->State = state;
    socket->NonBlocking = nonBlocking;
    Table& sockets = table();
    std::lock_guard<std::mutex> lock(PLTsocketMutex());
    sockets.Sockets.emplace(handle, std::move(socket));
    return handle;
}

} // namespace

int PLTsocketStartup(uint16_t version, uint16_t* granted) {
    const uint16_t highest = 0x0202;
    const bool above = (version & 0xFF) > (highest & 0xFF) ||
                       ((version & 0xFF) == (highest & 0xFF) && (version >> 8) > (highest >> 8));
    if (ThisThread.Held) {
        ++ThisThread.Held->Startups;
    } else {
        PLTkeepLastError keep;
        const int poll = epoll_create1(EPOLL_CLOEXEC);
        if (poll < 0) {
            return static_cast<int>(PLTsocketErrorFromErrno(errno));
        }
        auto* watcher = new PLTsocketWatcher(PLTgetCurrentThreadId(), poll);
        {
            std::lock_guard<std::mutex> lock(PLTsocketMutex());
            table().Watchers[watcher->ThreadId] = watcher;
        }
        if (!PLTsetPollSource(watcher)) {
            const uint32_t error = PLTlastError();
            retire(watcher);
            return static_cast<int>(error);
        }
        ThisThread.Held = watcher;
    }
    if (granted) {
        *granted = above ? highest : version;
    }
    return 0;
}

int PLTsocketCleanup() {
    PLTsocketWatcher* watcher = ThisThread.Held;
    if (!watcher) {
        return failWith(PLT_ERRNO_BASE | EINVAL);
    }
    if (--watcher->Startups == 0) {
        PLTsetPollSource(nullptr);
        ThisThread.Held = nullptr;
        retire(watcher);
    }
    return 0;
}

uint32_t PLTsocket(int family, int type, int protocol) {
    const int descriptor = socket(family, type | SOCK_CLOEXEC, protocol);
    if (descriptor < 0) {
        failWithErrno(errno);
        return PLT_INVALID_SOCKET;
    }
    return addSocket(descriptor, PLTsocketPhase::Idle);
}

int PLTasyncSelect(uint32_t handle, uint32_t window, uint32_t message, uint32_t events) {
    Table& sockets = table();
    std::lock_guard<std::mutex> lock(PLTsocketMutex());
    auto found = sockets.Sockets.find(handle);
    if (found == sockets.Sockets.end()) {
        return notASocket();
    }
    PLTsocketRecord& socket = *found->second;
    PLTsocketWatcher* watcher = nullptr;
    if (events != 0) {
        const uint32_t threadId = PLTgetWindowThreadId(window);
        if (!threadId) {
            return PLT_SOCKET_ERROR;
        }
        auto owner = sockets.Watchers.find(threadId);
        if (owner == sockets.Watchers.end()) {
            return failWith(PLT_ERRNO_BASE | EINVAL);
        }
        watcher = owner->second;
    }
    if (!socket.NonBlocking || socket.Blocking.load()) {
        const int flags = fcntl(socket.Descriptor, F_GETFL);
        if (flags < 0 || fcntl(socket.Descriptor, F_SETFL, flags | O_NONBLOCK) < 0) {
            return failWithErrno(errno);
        }
        socket.NonBlocking = true;
    }
    socket.Blocking.store(false);
    PLTunwatchSocket(socket);
    socket.Selected = events & (PLT_FD_READ | PLT_FD_WRITE | PLT_FD_ACCEPT | PLT_FD_CONNECT | PLT_FD_CLOSE);
    socket.Window = watcher ? window : 0;
    socket.Message = message;
    socket.Enabled = socket.Selected & (PLT_FD_READ | PLT_FD_ACCEPT);
    // A connected socket that has never sent has room: the write report needs no look.
    const bool roomNow =
        socket.State == PLTsocketPhase::Connected && (socket.Selected & PLT_FD_WRITE) && !socket.Sent.load();
    if (socket.State == PLTsocketPhase::Connected && !roomNow) {
        socket.Enabled |= socket.Selected & PLT_FD_WRITE;
    }
    PLTarmForWrite(socket);
    if (socket.State == PLTsocketPhase::Listening) {
        PLTchangeArming(socket, PLTarmListening, PLTarmReadsHeld);
    }
    if (watcher) {
        watcher->Sockets[handle] = found->second;
        socket.Owner = watcher;
        // The set reports the readiness the socket has now once it is added.
        PLTwatchSocket(socket);
        if (roomNow && socket.InSet) {
            PLTreportSocketEvent(socket, PLT_FD_WRITE, 0);
        }
    }
    return 0;
}

int PLTconnect(uint32_t handle, const PLTsocketAddress& address) {
    PLTsocketRecordPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    setNoDelay(socket->Descriptor);
    {
        // What the set said of the socket before the attempt says nothing of it.
        std::lock_guard<std::mutex> lock(PLTsocketMutex());
        socket->Seen = 0;
    }
    const sockaddr_in system = toSystem(address);
    const int result = connect(socket->Descriptor, reinterpret_cast<const sockaddr*>(&system), sizeof system);
    const int error = result == 0 ? 0 : errno;
    if (error == EALREADY || error == EISCONN) {
        return failWithErrno(error);
    }
    std::lock_guard<std::mutex> lock(PLTsocketMutex());
    if (!socket->Window) {
        // Not selected: a blocking socket tells its result here.
        if (error) {
            return failWithErrno(error);
        }
        socket->State = PLTsocketPhase::Connected;
        return 0;
    }
    if (error == 0) {
        socket->State = PLTsocketPhase::Connected;
        PLTreportSocketEvent(*socket, PLT_FD_CONNECT, 0);
        PLTreportSocketEvent(*socket, PLT_FD_WRITE, 0);
    } else if (error == EINPROGRESS || error == EAGAIN) {
        socket->State = PLTsocketPhase::Connecting;
        // A loopback peer may have answered already.
        socket->Seen |= PLTlookAgainWrite;
        PLTlookAtSocketSoon(socket);
    } else {
        // Refused at once (as a loopback peer does): the caller still learns it from the report.
        socket->State = PLTsocketPhase::Failed;
        PLTreportSocketEvent(*socket, PLT_FD_CONNECT, PLTsocketErrorFromErrno(error));
    }
    // An attempt under way is told by the room to write that its end brings.
    PLTarmForWrite(*socket);
    return failWith(PLT_WSAEWOULDBLOCK);
}

int PLTbind(uint32_t handle, const PLTsocketAddress& address) {
    PLTsocketRecordPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    const int on = 1;
    if (setsockopt(socket->Descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        return failWithErrno(errno);
    }
    const sockaddr_in system = toSystem(address);
    if (bind(socket->Descriptor, reinterpret_cast<const sockaddr*>(&system), sizeof system) != 0) {
        return failWithErrno(errno);
    }
    return 0;
}

int PLTlisten(uint32_t handle, int backlog) {
    PLTsocketRecordPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    // Set once here rather than on every peer: an accepted socket inherits it.
    const int on = 1;
    const bool noDelay = setsockopt(socket->Descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
    if (listen(socket->Descriptor, backlog) != 0) {
        return failWithErrno(errno);
    }
    std::lock_guard<std::mutex> lock(PLTsocketMutex());
    socket->State = PLTsocketPhase::Listening;
    socket->NoDelayInherited = noDelay;
    PLTchangeArming(*socket, PLTarmListening, PLTarmReadsHeld);
    socket->Seen = PLTlookAgainRead;
    PLTlookAtSocketSoon(socket);
    return 0;
}

uint32_t PLTaccept(uint32_t handle, PLTsocketAddress* address) {
    PLTsocketRecordPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_INVALID_SOCKET;
    }
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int descriptor = accept4(socket->Descriptor, reinterpret_cast<sockaddr*>(&peer), &length,
                                   SOCK_NONBLOCK | SOCK_CLOEXEC);
    const int error = errno;
    bool noDelay;
    {
        // Another peer waiting behind the one taken (or the one that could not be) keeps the
        // level-triggered entry ready: the set reports it again without a look.
        std::lock_guard<std::mutex> lock(PLTsocketMutex());
        noDelay = socket->NoDelayInherited;
        socket->Seen &= ~EPOLLIN;
        if (socket->State == PLTsocketPhase::Listening) {
            PLTchangeArming(*socket, 0, PLTarmReadsHeld);
        }
        enable(socket, PLT_FD_ACCEPT, 0);
    }
    if (descriptor < 0) {
        failWithErrno(error);
        return PLT_INVALID_SOCKET;
    }
    if (!noDelay) {
        setNoDelay(descriptor);
    }
    fromSystem(peer, address);
    return addSocket(descriptor, PLTsocketPhase::Connected, true);
}

int PLTsend(uint32_t handle, const void* data, uint32_t size) {
    return PLTsendReferenced(findSocket(handle), data, size);
}

PLTsocketReference PLTreferenceSocket(uint32_t handle) { return findSocket(handle); }

int PLTsendReferenced(const PLTsocketReference& socket, const void* data, uint32_t size) {
    if (!socket || socket->Closed.load()) {
        return notASocket();
    }
    int error = takeSendFault();
    // MSG_DONTWAIT: a holder may have made the descriptor blocking (PLTreceiveHeld).
    const ssize_t sent = error ? -1 : send(socket->Descriptor, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (!error) {
        error = errno;
    }
    if (sent > 0 && !socket->Sent.load(std::memory_order_relaxed)) {
        socket->Sent.store(true, std::memory_order_relaxed);
    }
    const bool noRoom = error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS || error == ENOMEM;
    if ((sent < 0 && noRoom) || (sent >= 0 && sent < ssize_t(size))) {
        // The rest waits for room: say when there is some. The set tells when a full socket has
        // room again; buffers that the system lacked are looked for.
        std::lock_guard<std::mutex> lock(PLTsocketMutex());
        const bool full = error == EAGAIN || error == EWOULDBLOCK || sent >= 0;
        enable(socket, PLT_FD_WRITE, full ? 0 : PLTlookAgainWrite);
    }
    if (sent < 0) {
        return failWithErrno(error);
    }
    return static_cast<int>(sent);
}

int PLTrecv(uint32_t handle, void* buffer, uint32_t size) {
    PLTsocketRecordPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    if (socket->readsHeld()) {
        // The holder's answer is its own to read; what it leaves is reported once it gives the
        // reads back.
        std::lock_guard<std::mutex> lock(PLTsocketMutex());
        enable(socket, PLT_FD_READ, PLTlookAgainRead);
        return failWith(PLT_WSAEWOULDBLOCK);
    }
    // After the peer's close with nothing before it, the system has nothing else to say.
    const ssize_t got = socket->EndSeen.load() ? 0 : recv(socket->Descriptor, buffer, size, MSG_DONTWAIT);
    const int error = errno;
    {
        // A read that did not empty the socket, or data that arrived while the last report was
        // pending, is looked at again.
        std::lock_guard<std::mutex> lock(PLTsocketMutex());
        const bool emptied =
            got > 0 ? uint32_t(got) < size : got < 0 && (error == EAGAIN || error == EWOULDBLOCK);
        uint32_t look = 0;
        if (!emptied || (socket->Seen & EPOLLIN)) {
            socket->Seen &= ~EPOLLIN;
            look = PLTlookAgainRead;
        }
        enable(socket, PLT_FD_READ, look);
    }
    if (got < 0) {
        return failWithErrno(error);
    }
    return static_cast<int>(got);
}

int PLTpauseReads(uint32_t handle, bool paused) {
    PLTsocketRecordPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    std::lock_guard<std::mutex> lock(PLTsocketMutex());
    socket->ReadsPaused = paused;
    // A failure that came before the pause is told now.
    if (paused && (socket->Seen & (EPOLLHUP | EPOLLERR))) {
        PLTlookAtSocketSoon(socket);
    }
    return 0;
}

int PLTshutdown(uint32_t handle, int how) {
    PLTsocketRecordPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    const int system = how == PLT_SD_RECEIVE ? SHUT_RD : how == PLT_SD_SEND ? SHUT_WR : SHUT_RDWR;
    if (shutdown(socket->Descriptor, system) != 0) {
        return failWithErrno(errno);
    }
    return 0;
}

int PLTcloseSocket(uint32_t handle) {
    PLTsocketRecordPtr socket;
    {
        Table& sockets = table();
        std::lock_guard<std::mutex> lock(PLTsocketMutex());
        auto found = sockets.Sockets.find(handle);
        if (found == sockets.Sockets.end()) {
            return notASocket();
        }
        socket = std::move(found->second);
        sockets.Sockets.erase(found);
        PLTunwatchSocket(*socket, true);
        PLTreleaseHandle(handle);
        socket->Selected = 0;
        socket->Enabled = 0;
        socket->Closed.store(true);
    }
    return 0;
}

int PLTgetPeerName(uint32_t handle, PLTsocketAddress* address) {
    PLTsocketRecordPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(socket->Descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return failWithErrno(errno);
    }
    fromSystem(peer, address);
    return 0;
}

int PLTgetSockName(uint32_t handle, PLTsocketAddress* address) {
    PLTsocketRecordPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(socket->Descriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return failWithErrno(errno);
    }
    fromSystem(local, address);
    return 0;
}

int PLTunsentBytes(uint32_t handle) {
    PLTsocketRecordPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    int unsent = 0;
    if (ioctl(socket->Descriptor, SIOCOUTQ, &unsent) != 0) {
        return failWithErrno(errno);
    }
    return unsent;
}

int PLTkeepAlive(uint32_t handle, uint32_t idleSeconds, uint32_t intervalSeconds, uint32_t probes,
                 uint32_t userTimeoutMilliseconds) {
    PLTsocketRecordPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    const int on = 1;
    const int idle = static_cast<int>(idleSeconds);
    const int interval = static_cast<int>(intervalSeconds);
    const int count = static_cast<int>(probes);
    const unsigned int userTimeout = userTimeoutMilliseconds;
    if (setsockopt(socket->Descriptor, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
        setsockopt(socket->Descriptor, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
        setsockopt(socket->Descriptor, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
        setsockopt(socket->Descriptor, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) != 0 ||
        setsockopt(socket->Descriptor, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout) !=
            0) {
        return failWithErrno(errno);
    }
    return 0;
}

uint32_t PLTconnectionFailure(uint32_t handle) {
    PLTsocketRecordPtr socket = findSocket(handle);
    if (!socket) {
        return PLTlastError();
    }
    // POLLERR and POLLHUP stay off while only the peer's side has closed: this socket may still
    // write.
    pollfd look{socket->Descriptor, POLLOUT, 0};
    if (poll(&look, 1, 0) != 1 || !(look.revents & (POLLERR | POLLHUP))) {
        return 0;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket->Descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
    }
    return PLTsocketErrorFromErrno(error != 0 ? error : ECONNRESET);
}

uint32_t PLTselectError(uint32_t word2) {
    const uint32_t compact = word2 >> 16;
    if ((compact & 0xF000) == 0xF000) {
        return PLT_ERRNO_BASE | (compact & 0x0FFF);
    }
    return compact;
}

uint32_t PLTselectErrorWord(uint32_t error) {
    if ((error & 0xFFFFF000) == PLT_ERRNO_BASE) {
        return 0xF000 | (error & 0x0FFF);
    }
    if (error < 0xF000) {
        return error;
    }
    // Nothing the layer reports comes here; keep it a failure all the same.
    return 0xF000 | EIO;
}

uint32_t PLTsocketErrorFromErrno(int errnoValue) {
    switch (errnoValue) {
    case EAGAIN:
    case EINPROGRESS:
        return PLT_WSAEWOULDBLOCK;
    case EADDRINUSE:
        return PLT_WSAEADDRINUSE;
    case ENETUNREACH:
        return PLT_WSAENETUNREACH;
    case ECONNABORTED:
        return PLT_WSAECONNABORTED;
    case ECONNRESET:
        return PLT_WSAECONNRESET;
    case ENOBUFS:
        return PLT_WSAENOBUFS;
    case ENOTCONN:
        return PLT_WSAENOTCONN;
    case ETIMEDOUT:
        return PLT_WSAETIMEDOUT;
    case ECONNREFUSED:
        return PLT_WSAECONNREFUSED;
    case EHOSTUNREACH:
        return PLT_WSAEHOSTUNREACH;
    default:
        return PLT_ERRNO_BASE | static_cast<uint32_t>(errnoValue);
    }
}

uint32_t PLTinetAddr(const char* text) {
    if (!text) {
        return 0xFFFFFFFF;
    }
    in_addr address{};
    return inet_aton(text, &address) ? address.s_addr : 0xFFFFFFFF;
}

std::string PLTinetNtoa(uint32_t address) {
    in_addr system{};
    system.s_addr = address;
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &system, text, sizeof text) ? std::string(text) : std::string();
}

void PLTsetSendFault(int errnoValue, uint32_t count) {
    SendFaultsLeft = 0;
    SendFault = errnoValue;
    SendFaultsLeft = count;
}

uint16_t PLThtons(uint16_t value) { return htons(value); }

uint16_t PLTntohs(uint16_t value) { return ntohs(value); }
