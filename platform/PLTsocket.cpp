// PLTsocket.cpp - TCP sockets known by handle, with readiness reported as window messages.
//
// One process-wide table maps handles to sockets. Each thread that started the socket layer has a
// watcher, the poll source of its message wait: an epoll set that holds the sockets selected for
// its windows, each registered under its handle (never its descriptor) from its selection until
// it closes, and changed only when the events it waits for change. A registration is widened at
// once when an event is enabled again, but narrowed only when the set reports an event nobody
// waits for: a report handled before the next wait (the common case) costs no call. One mutex
// guards the table, the watchers, their sets and every socket's report state; reports are queued
// under it, so those of one socket keep their order. A socket leaves its set before its handle
// leaves the table, and its descriptor is closed when the last reference to it goes (the table's
// or a call's in progress): a late report for its handle finds nothing.
#include "PLTsocket.h"

#include "PLTcurrentThread.h"
#include "PLTerror.h"
#include "PLThandle.h"
#include "PLTmessageQueue.h"
#include "PLTwindow.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

struct Watcher;

enum class Phase { Idle, Connecting, Connected, Failed, Listening };

// How many readiness reports one look at an epoll set takes; the rest wait for the next look.
constexpr int MaxEventsPerWait = 256;

// Gives each socket its place in the age order of reports.
std::atomic<uint64_t> NextSerial{0};

struct Socket {
    Socket(int descriptor, uint32_t handle) : Descriptor(descriptor), Handle(handle), Serial(NextSerial++) {}
    ~Socket() { close(Descriptor); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    const int Descriptor;
    const uint32_t Handle;
    const uint64_t Serial;
    // Guarded by the table's mutex.
    Phase State = Phase::Idle;
    uint32_t Window = 0;
    uint32_t Message = 0;
    uint32_t Selected = 0; // the events asked for
    uint32_t Enabled = 0;  // the events that may be reported now
    bool CloseSeen = false;
    Watcher* Owner = nullptr;
    bool InSet = false;      // registered in the owner's epoll set
    uint32_t Registered = 0; // the epoll events registered there
};

using SocketPtr = std::shared_ptr<Socket>;

struct Watcher : PLTpollSource {
    Watcher(uint32_t threadId, int poll) : ThreadId(threadId), Poll(poll) {}
    ~Watcher() override { close(Poll); }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    void collect(std::vector<pollfd>& descriptors) override;
    void dispatch(const pollfd* descriptors, size_t count) override;

    const uint32_t ThreadId;
    const int Poll;        // the epoll set
    uint32_t Startups = 1; // touched by the owning thread only
    // Guarded by the table's mutex.
    std::unordered_map<uint32_t, SocketPtr> Sockets;
    // The sockets of one look at the set with what it reported; owning thread only, kept to spare
    // an allocation per look.
    std::vector<std::pair<Socket*, uint32_t>> Ready;
};

struct Table {
    std::mutex Mutex;
    std::unordered_map<uint32_t, SocketPtr> Sockets;
    std::unordered_map<uint32_t, Watcher*> Watchers; // by thread id
};

// Never destroyed: sockets may be used and closed by threads that outlive static destruction.
Table& table() {
    static Table* Instance = new Table;
    return *Instance;
}

// Keeps the last error of the calling thread across calls made on the side.
class KeepLastError {
public:
    KeepLastError() : Saved(PLTlastError()) {}
    ~KeepLastError() { PLTsetLastError(Saved); }
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;

private:
    uint32_t Saved;
};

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
SocketPtr findSocket(uint32_t handle) {
    Table& sockets = table();
    std::lock_guard<std::mutex> lock(sockets.Mutex);
    auto found = sockets.Sockets.find(handle);
    if (found == sockets.Sockets.end()) {
        notASocket();
        return nullptr;
    }
    return found->second;
}

// Caller holds the table's mutex. Queues the report when the event is selected.
void report(const Socket& socket, uint32_t event, uint32_t error) {
    if (!(socket.Selected & event) || !socket.Window) {
        return;
    }
    KeepLastError keep;
    // A window that has gone takes no reports; nothing is left to tell then.
    PLTqueueNotification(socket.Window, socket.Message, socket.Handle,
                         event | (PLTselectErrorWord(error) << 16));
}

// The epoll events the socket waits for now.
uint32_t interest(const Socket& socket) {
    switch (socket.State) {
    case Phase::Listening:
        return (socket.Enabled & PLT_FD_ACCEPT) ? uint32_t(EPOLLIN) : 0u;
    case Phase::Connecting:
        return EPOLLOUT;
    case Phase::Connected: {
        uint32_t events = 0;
        // Once the peer's close is seen the socket stays readable: watching it would only spin.
        if ((socket.Enabled & PLT_FD_READ) && !socket.CloseSeen) {
            events |= EPOLLIN;
        }
        if (socket.Enabled & PLT_FD_WRITE) {
            events |= EPOLLOUT;
        }
        return events;
    }
    default:
        return 0;
    }
}

// Caller holds the table's mutex. Registers exactly the events in the owner's set; none takes the
// socket out of it. A socket that cannot be watched (the system is out of memory or of epoll
// registrations) is reported as failed, so that its owner closes it rather than wait for ever.
void registerEvents(Socket& socket, uint32_t events) {
    if (!socket.Owner) {
        return;
    }
    if (events == 0) {
        if (socket.InSet) {
            epoll_ctl(socket.Owner->Poll, EPOLL_CTL_DEL, socket.Descriptor, nullptr);
            socket.InSet = false;
            socket.Registered = 0;
        }
        return;
    }
    epoll_event event{};
    event.events = events;
    event.data.u64 = socket.Handle;
    if (epoll_ctl(socket.Owner->Poll, socket.InSet ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, socket.Descriptor,
                  &event) == 0) {
        socket.InSet = true;
        socket.Registered = events;
        return;
    }
    const uint32_t error = PLTsocketErrorFromErrno(errno == ENOMEM ? ENOBUFS : errno);
    switch (socket.State) {
    case Phase::Listening:
        report(socket, PLT_FD_ACCEPT, error);
        break;
    case Phase::Connecting:
        socket.State = Phase::Failed;
        report(socket, PLT_FD_CONNECT, error);
        break;
    default:
        socket.CloseSeen = true;
        report(socket, PLT_FD_CLOSE, error);
        break;
    }
}

// Caller holds the table's mutex. Adds to the socket's registration what it waits for now; what it
// no longer waits for stays until the set reports it (settle).
void update(Socket& socket) {
    const uint32_t wanted = interest(socket);
    if (wanted & ~socket.Registered) {
        registerEvents(socket, wanted);
    }
}

// Caller holds the table's mutex. After a report of the set: drops from the registration what
// the socket no longer waits for, when the set reported it, so that it cannot report it again.
void settle(Socket& socket, uint32_t ready) {
    const uint32_t wanted = interest(socket);
    const bool stray = (ready & ~wanted & (EPOLLIN | EPOLLOUT)) != 0;
    const bool hangUp = wanted == 0 && (ready & (EPOLLERR | EPOLLHUP)) != 0;
    if (stray || hangUp || (wanted & ~socket.Registered)) {
        registerEvents(socket, wanted);
    }
}

// Caller holds the table's mutex. Re-enables the events of mask that the socket asked for.
void enable(Socket& socket, uint32_t mask) {
    const uint32_t added = socket.Selected & mask & ~socket.Enabled;
    if (added) {
        socket.Enabled |= added;
        update(socket);
    }
}

// Caller holds the table's mutex. Turns what the set reported into reports.
void onReady(Socket& socket, uint32_t ready) {
    switch (socket.State) {
    case Phase::Connecting: {
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(socket.Descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            error = errno;
        }
        if (error == 0) {
            socket.State = Phase::Connected;
            report(socket, PLT_FD_CONNECT, 0);
            // Whatever was written while the attempt ran can go out now.
            report(socket, PLT_FD_WRITE, 0);
        } else {
            socket.State = Phase::Failed;
            report(socket, PLT_FD_CONNECT, PLTsocketErrorFromErrno(error));
        }
        return;
    }
    case Phase::Listening:
        if (socket.Enabled & PLT_FD_ACCEPT) {
            socket.Enabled &= ~PLT_FD_ACCEPT;
            report(socket, PLT_FD_ACCEPT, 0);
        }
        return;
    case Phase::Connected:
        if ((ready & (EPOLLIN | EPOLLERR | EPOLLHUP)) && (socket.Enabled & PLT_FD_READ) &&
            !socket.CloseSeen) {
            // A look without taking tells data from the peer's close and from a reset.
            char byte;
            const ssize_t got = recv(socket.Descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (got > 0) {
                socket.Enabled &= ~PLT_FD_READ;
                report(socket, PLT_FD_READ, 0);
            } else if (got == 0) {
                socket.CloseSeen = true;
                report(socket, PLT_FD_CLOSE, 0);
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                socket.CloseSeen = true;
                report(socket, PLT_FD_CLOSE, PLTsocketErrorFromErrno(errno));
            }
        }
        if ((ready & (EPOLLOUT | EPOLLERR | EPOLLHUP)) && (socket.Enabled & PLT_FD_WRITE)) {
            socket.Enabled &= ~PLT_FD_WRITE;
            report(socket, PLT_FD_WRITE, 0);
        }
        return;
    default:
        return;
    }
}

void Watcher::collect(std::vector<pollfd>& descriptors) { descriptors.push_back(pollfd{Poll, POLLIN, 0}); }

void Watcher::dispatch(const pollfd* descriptors, size_t count) {
    if (count != 1 || !(descriptors[0].revents & POLLIN)) {
        return;
    }
    epoll_event events[MaxEventsPerWait];
    const int reported = epoll_wait(Poll, events, MaxEventsPerWait, 0);
    if (reported <= 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(table().Mutex);
    Ready.clear();
    for (int i = 0; i < reported; ++i) {
        // A socket closed or handed to another thread since the set reported it is gone from here.
        auto found = Sockets.find(static_cast<uint32_t>(events[i].data.u64));
        if (found != Sockets.end()) {
            Ready.emplace_back(found->second.get(), uint32_t(events[i].events));
        }
    }
    // Reports of one look go out oldest socket first, as they would from a scan of the table.
    std::sort(Ready.begin(), Ready.end(),
              [](const std::pair<Socket*, uint32_t>& a, const std::pair<Socket*, uint32_t>& b) {
                  return a.first->Serial < b.first->Serial;
              });
    for (const auto& entry : Ready) {
        onReady(*entry.first, entry.second);
        settle(*entry.first, entry.second);
    }
    Ready.clear();
}

// Caller holds the table's mutex.
void detach(Socket& socket) {
    if (socket.Owner) {
        registerEvents(socket, 0);
        socket.Owner->Sockets.erase(socket.Handle);
        socket.Owner = nullptr;
    }
}

// Ends a watcher: its sockets stay open but report nothing until selected again.
void retire(Watcher* watcher) {
    std::vector<SocketPtr> released;
    {
        Table& sockets = table();
        std::lock_guard<std::mutex> lock(sockets.Mutex);
        auto found = sockets.Watchers.find(watcher->ThreadId);
        if (found != sockets.Watchers.end() && found->second == watcher) {
            sockets.Watchers.erase(found);
        }
        for (auto& entry : watcher->Sockets) {
            registerEvents(*entry.second, 0);
            entry.second->Owner = nullptr;
            released.push_back(entry.second);
        }
        watcher->Sockets.clear();
    }
    // The descriptors of sockets closed meanwhile are closed here, outside the lock.
    delete watcher;
}

// The calling thread's watcher; a thread that ends without cleaning up retires it on the way out.
struct WatcherHolder {
    Watcher* Held = nullptr;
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
uint32_t addSocket(int descriptor, Phase state) {
    const uint32_t handle = PLTnewHandle();
    if (!handle) {
        close(descriptor);
        return PLT_INVALID_SOCKET;
    }
    auto socket = std::make_shared<Socket>(descriptor, handle);
    socket->State = state;
    Table& sockets = table();
    std::lock_guard<std::mutex> lock(sockets.Mutex);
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
        KeepLastError keep;
        const int poll = epoll_create1(EPOLL_CLOEXEC);
        if (poll < 0) {
            return static_cast<int>(PLTsocketErrorFromErrno(errno));
        }
        auto* watcher = new Watcher(PLTgetCurrentThreadId(), poll);
        {
            std::lock_guard<std::mutex> lock(table().Mutex);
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
    Watcher* watcher = ThisThread.Held;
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
    return addSocket(descriptor, Phase::Idle);
}

int PLTasyncSelect(uint32_t handle, uint32_t window, uint32_t message, uint32_t events) {
    Table& sockets = table();
    std::lock_guard<std::mutex> lock(sockets.Mutex);
    auto found = sockets.Sockets.find(handle);
    if (found == sockets.Sockets.end()) {
        return notASocket();
    }
    Socket& socket = *found->second;
    Watcher* watcher = nullptr;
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
    const int flags = fcntl(socket.Descriptor, F_GETFL);
    if (flags < 0 || fcntl(socket.Descriptor, F_SETFL, flags | O_NONBLOCK) < 0) {
        return failWithErrno(errno);
    }
    detach(socket);
    socket.Selected = events & (PLT_FD_READ | PLT_FD_WRITE | PLT_FD_ACCEPT | PLT_FD_CONNECT | PLT_FD_CLOSE);
    socket.Window = watcher ? window : 0;
    socket.Message = message;
    socket.Enabled = socket.Selected & (PLT_FD_READ | PLT_FD_ACCEPT);
    if (socket.State == Phase::Connected) {
        socket.Enabled |= socket.Selected & PLT_FD_WRITE;
    }
    if (watcher) {
        watcher->Sockets[handle] = found->second;
        socket.Owner = watcher;
        update(socket);
    }
    return 0;
}

int PLTconnect(uint32_t handle, const PLTsocketAddress& address) {
    SocketPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    setNoDelay(socket->Descriptor);
    const sockaddr_in system = toSystem(address);
    const int result = connect(socket->Descriptor, reinterpret_cast<const sockaddr*>(&system), sizeof system);
    const int error = result == 0 ? 0 : errno;
    if (error == EALREADY || error == EISCONN) {
        return failWithErrno(error);
    }
    std::lock_guard<std::mutex> lock(table().Mutex);
    if (!socket->Window) {
        // Not selected: a blocking socket tells its result here.
        if (error) {
            return failWithErrno(error);
        }
        socket->State = Phase::Connected;
        return 0;
    }
    if (error == 0) {
        socket->State = Phase::Connected;
        report(*socket, PLT_FD_CONNECT, 0);
        report(*socket, PLT_FD_WRITE, 0);
    } else if (error == EINPROGRESS || error == EAGAIN) {
        socket->State = Phase::Connecting;
        update(*socket);
    } else {
        // Refused at once (as a loopback peer does): the caller still learns it from the report.
        socket->State = Phase::Failed;
        report(*socket, PLT_FD_CONNECT, PLTsocketErrorFromErrno(error));
    }
    return failWith(PLT_WSAEWOULDBLOCK);
}

int PLTbind(uint32_t handle, const PLTsocketAddress& address) {
    SocketPtr socket = findSocket(handle);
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
    SocketPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    if (listen(socket->Descriptor, backlog) != 0) {
        return failWithErrno(errno);
    }
    std::lock_guard<std::mutex> lock(table().Mutex);
    socket->State = Phase::Listening;
    update(*socket);
    return 0;
}

uint32_t PLTaccept(uint32_t handle, PLTsocketAddress* address) {
    SocketPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_INVALID_SOCKET;
    }
    const int flags = fcntl(socket->Descriptor, F_GETFL);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int descriptor = accept4(socket->Descriptor, reinterpret_cast<sockaddr*>(&peer), &length,
                                   SOCK_CLOEXEC | (flags >= 0 && (flags & O_NONBLOCK) ? SOCK_NONBLOCK : 0));
    const int error = errno;
    {
        std::lock_guard<std::mutex> lock(table().Mutex);
        enable(*socket, PLT_FD_ACCEPT);
    }
    if (descriptor < 0) {
        failWithErrno(error);
        return PLT_INVALID_SOCKET;
    }
    setNoDelay(descriptor);
    fromSystem(peer, address);
    return addSocket(descriptor, Phase::Connected);
}

int PLTsend(uint32_t handle, const void* data, uint32_t size) {
    SocketPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    int error = takeSendFault();
    const ssize_t sent = error ? -1 : send(socket->Descriptor, data, size, MSG_NOSIGNAL);
    if (!error) {
        error = errno;
    }
    const bool noRoom = error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS || error == ENOMEM;
    if ((sent < 0 && noRoom) || (sent >= 0 && sent < ssize_t(size))) {
        // The rest waits for room (or for the system's buffers to come back): say when there is
        // some.
        std::lock_guard<std::mutex> lock(table().Mutex);
        enable(*socket, PLT_FD_WRITE);
    }
    if (sent < 0) {
        return failWithErrno(error);
    }
    return static_cast<int>(sent);
}

int PLTrecv(uint32_t handle, void* buffer, uint32_t size) {
    SocketPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    const ssize_t got = recv(socket->Descriptor, buffer, size, 0);
    const int error = errno;
    {
        std::lock_guard<std::mutex> lock(table().Mutex);
        enable(*socket, PLT_FD_READ);
    }
    if (got < 0) {
        return failWithErrno(error);
    }
    return static_cast<int>(got);
}

int PLTshutdown(uint32_t handle, int how) {
    SocketPtr socket = findSocket(handle);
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
    SocketPtr socket;
    {
        Table& sockets = table();
        std::lock_guard<std::mutex> lock(sockets.Mutex);
        auto found = sockets.Sockets.find(handle);
        if (found == sockets.Sockets.end()) {
            return notASocket();
        }
        socket = std::move(found->second);
        sockets.Sockets.erase(found);
        detach(*socket);
        PLTreleaseHandle(handle);
        socket->Selected = 0;
        socket->Enabled = 0;
    }
    return 0;
}

int PLTgetPeerName(uint32_t handle, PLTsocketAddress* address) {
    SocketPtr socket = findSocket(handle);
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
    SocketPtr socket = findSocket(handle);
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
