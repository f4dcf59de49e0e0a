// PLTsocket.cpp - TCP sockets known by handle, with readiness reported as window messages.
//
// One process-wide table maps handles to sockets. Each thread that started the socket layer has a
// watcher, the poll source of its message wait, which holds the sockets selected for its windows.
// One mutex guards the table, the watchers and every socket's report state; reports are queued
// under it, so those of one socket keep their order. A descriptor is closed when the last reference
// to its socket goes: the table's, a call in progress, or a wait that watches it.
#include "PLTsocket.h"

#include "PLTcurrentThread.h"
#include "PLTerror.h"
#include "PLThandle.h"
#include "PLTmessageQueue.h"
#include "PLTwindow.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

struct Watcher;

enum class Phase { Idle, Connecting, Connected, Failed, Listening };

struct Socket {
    Socket(int descriptor, uint32_t handle) : Descriptor(descriptor), Handle(handle) {}
    ~Socket() { close(Descriptor); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    const int Descriptor;
    const uint32_t Handle;
    // Guarded by the table's mutex.
    Phase State = Phase::Idle;
    uint32_t Window = 0;
    uint32_t Message = 0;
    uint32_t Selected = 0; // the events asked for
    uint32_t Enabled = 0;  // the events that may be reported now
    bool CloseSeen = false;
    Watcher* Owner = nullptr;
};

using SocketPtr = std::shared_ptr<Socket>;

struct Watcher : PLTpollSource {
    explicit Watcher(uint32_t threadId) : ThreadId(threadId) {}
    void collect(std::vector<pollfd>& descriptors) override;
    void dispatch(const pollfd* descriptors, size_t count) override;

    const uint32_t ThreadId;
    uint32_t Startups = 1; // touched by the owning thread only
    // Guarded by the table's mutex. Ordered by handle, that is by age: reports of one wait go out
    // oldest socket first.
    std::map<uint32_t, SocketPtr> Sockets;
    // The sockets of the current wait, in the order of its descriptors; owning thread only.
    std::vector<SocketPtr> Watched;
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

// Caller holds the table's mutex. Lets the watching thread see a change of what to watch; its own
// thread sees it before the next wait anyway.
void wake(const Socket& socket) {
    if (socket.Owner && socket.Owner->ThreadId != PLTgetCurrentThreadId() && socket.Window) {
        KeepLastError keep;
        PLTwakeWindowThread(socket.Window);
    }
}

// Caller holds the table's mutex. Re-enables the events of mask that the socket asked for.
void enable(Socket& socket, uint32_t mask) {
    const uint32_t added = socket.Selected & mask & ~socket.Enabled;
    if (added) {
        socket.Enabled |= added;
        wake(socket);
    }
}

short interest(const Socket& socket) {
    switch (socket.State) {
    case Phase::Listening:
        return (socket.Enabled & PLT_FD_ACCEPT) ? POLLIN : 0;
    case Phase::Connecting:
        return POLLOUT;
    case Phase::Connected: {
        short events = 0;
        // Once the peer's close is seen the socket stays readable: watching it would only spin.
        if ((socket.Enabled & PLT_FD_READ) && !socket.CloseSeen) {
            events |= POLLIN;
        }
        if (socket.Enabled & PLT_FD_WRITE) {
            events |= POLLOUT;
        }
        return events;
    }
    default:
        return 0;
    }
}

// Caller holds the table's mutex. Turns what a wait saw into reports.
void onReady(Socket& socket, short ready) {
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
        if ((ready & (POLLIN | POLLERR | POLLHUP)) && (socket.Enabled & PLT_FD_READ) && !socket.CloseSeen) {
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
        if ((ready & (POLLOUT | POLLERR | POLLHUP)) && (socket.Enabled & PLT_FD_WRITE)) {
            socket.Enabled &= ~PLT_FD_WRITE;
            report(socket, PLT_FD_WRITE, 0);
        }
        return;
    default:
        return;
    }
}

void Watcher::collect(std::vector<pollfd>& descriptors) {
    std::vector<SocketPtr> previous;
    previous.swap(Watched);
    {
        std::lock_guard<std::mutex> lock(table().Mutex);
        for (const auto& entry : Sockets) {
            const short events = interest(*entry.second);
            if (events) {
                descriptors.push_back(pollfd{entry.second->Descriptor, events, 0});
                Watched.push_back(entry.second);
            }
        }
    }
    // A socket closed during the previous wait loses its descriptor here, outside the lock.
}

void Watcher::dispatch(const pollfd* descriptors, size_t count) {
    std::vector<SocketPtr> watched;
    watched.swap(Watched);
    std::lock_guard<std::mutex> lock(table().Mutex);
    for (size_t i = 0; i < count && i < watched.size(); ++i) {
        Socket& socket = *watched[i];
        // A socket closed or handed to another thread during the wait reports nothing.
        if (descriptors[i].revents && socket.Owner == this) {
            onReady(socket, descriptors[i].revents);
        }
    }
}

// Caller holds the table's mutex.
void detach(Socket& socket) {
    if (socket.Owner) {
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
            entry.second->Owner = nullptr;
            released.push_back(entry.second);
        }
        watcher->Sockets.clear();
        released.insert(released.end(), watcher->Watched.begin(), watcher->Watched.end());
        watcher->Watched.clear();
    }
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
        auto* watcher = new Watcher(PLTgetCurrentThreadId());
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
        wake(socket);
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
        wake(*socket);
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
    wake(*socket);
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
    const ssize_t sent = send(socket->Descriptor, data, size, MSG_NOSIGNAL);
    const int error = errno;
    if ((sent < 0 && (error == EAGAIN || error == EWOULDBLOCK)) || (sent >= 0 && sent < ssize_t(size))) {
        // The rest waits for room: say when there is some.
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
        // The watching thread may be waiting on the descriptor: wake it, so that it lets go of it
        // (and the descriptor is closed) now rather than at its next message.
        wake(*socket);
        detach(*socket);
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

uint16_t PLThtons(uint16_t value) { return htons(value); }

uint16_t PLTntohs(uint16_t value) { return ntohs(value); }
