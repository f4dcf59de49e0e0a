// PLTsocket.cpp - TCP sockets known by handle, with readiness reported as window messages.
//
// One process-wide table maps handles to sockets. Each thread that started the socket layer has a
// watcher, the poll source of its message wait: an epoll set that holds the sockets selected for
// its windows, each registered under its handle (never its descriptor) from its selection until it
// is closed or selected anew, for every event at once and edge-triggered, so the set is never
// changed while a socket lives and a wait costs the same however many sockets are idle. The queue's
// eventfd sits in the same set: one epoll_wait is the thread's whole wait. What the set reports is
// kept per socket until the matching report is enabled; a call that may leave readiness behind (a
// read that filled its buffer, an accept, a send that found no buffers) has the socket looked at
// again, on the watching thread just before its next wait. One mutex guards the table, the
// watchers and every socket's report state; reports are queued under it, so those of one socket
// keep their order. A socket leaves its set before its handle leaves the table, and its descriptor
// is closed when the last reference to it goes (the table's, a call's in progress or a pending
// look's): a late report for its handle finds nothing.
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

// Readiness that the epoll set reported and no report has taken yet is kept beside the epoll bits
// (the set reports each change once: it is edge-triggered). A call that may have left readiness
// behind asks for a fresh look instead, with one of these.
constexpr uint32_t LookAgainRead = 1u << 28;
constexpr uint32_t LookAgainWrite = 1u << 29;
// What every socket is registered for, from its selection until it closes.
constexpr uint32_t WatchedEvents = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
// The key of the queue's eventfd in a set; 0 is never a handle.
constexpr uint64_t WakeKey = 0;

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
    bool InSet = false;  // registered in the owner's epoll set
    uint32_t Seen = 0;   // epoll bits not yet taken by a report, and LookAgain* requests
    bool Listed = false; // in the owner's list of sockets to look at before its next wait
};

using SocketPtr = std::shared_ptr<Socket>;

struct Watcher : PLTpollSource {
    Watcher(uint32_t threadId, int poll) : ThreadId(threadId), Poll(poll) {}
    ~Watcher() override { close(Poll); }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    void collect(std::vector<pollfd>& descriptors) override;
    void dispatch(const pollfd* descriptors, size_t count) override;
    bool waitsItself() const override { return true; }
    bool wait(int wakeDescriptor, int timeout) override;

    // Under the table's mutex: turns what the set reported into reports; true when the queue's
    // eventfd was among it.
    bool take(const epoll_event* events, int count);
    // Under the table's mutex: the looks asked for by this thread's own calls; true when one
    // queued a report.
    bool lookAtListed();

    const uint32_t ThreadId;
    const int Poll;        // the epoll set
    uint32_t Startups = 1; // touched by the owning thread only
    int Wake = -1;         // the queue's eventfd once it is in the set; owning thread only
    // Guarded by the table's mutex.
    std::unordered_map<uint32_t, SocketPtr> Sockets;
    std::vector<SocketPtr> Listed;
    // The sockets of one look at the set with what it reported; kept to spare an allocation per
    // look. Under the table's mutex.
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

// Caller holds the table's mutex. Queues the report when the event is selected; true when queued.
bool report(const Socket& socket, uint32_t event, uint32_t error) {
    if (!(socket.Selected & event) || !socket.Window) {
        return false;
    }
    KeepLastError keep;
    // A window that has gone takes no reports; nothing is left to tell then.
    return PLTqueueNotification(socket.Window, socket.Message, socket.Handle,
                                event | (PLTselectErrorWord(error) << 16));
}

// The poll() readiness of the descriptor now, without waiting.
short readinessNow(const Socket& socket, short events) {
    pollfd look{socket.Descriptor, events, 0};
    return poll(&look, 1, 0) == 1 ? look.revents : 0;
}

// Caller holds the table's mutex. Turns the readiness seen into the reports that are enabled,
// following Winsock's rules; true when one was queued.
bool deliver(Socket& socket) {
    bool reported = false;
    switch (socket.State) {
    case Phase::Connecting: {
        if (!(socket.Seen & (EPOLLOUT | EPOLLERR | EPOLLHUP | LookAgainWrite))) {
            return false;
        }
        socket.Seen &= ~(EPOLLOUT | EPOLLERR | EPOLLHUP | LookAgainWrite);
        // A report from before the attempt began says nothing of it.
        if (!readinessNow(socket, POLLOUT)) {
            return false;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(socket.Descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            error = errno;
        }
        if (error != 0) {
            socket.State = Phase::Failed;
            return report(socket, PLT_FD_CONNECT, PLTsocketErrorFromErrno(error));
        }
        socket.State = Phase::Connected;
        reported = report(socket, PLT_FD_CONNECT, 0);
        // Whatever was written while the attempt ran can go out now.
        reported |= report(socket, PLT_FD_WRITE, 0);
        return deliver(socket) || reported;
    }
    case Phase::Listening:
        if (!(socket.Enabled & PLT_FD_ACCEPT)) {
            return false;
        }
        if (socket.Seen & LookAgainRead) {
            socket.Seen &= ~LookAgainRead;
            if (readinessNow(socket, POLLIN) & POLLIN) {
                socket.Seen |= EPOLLIN;
            }
        }
        if (socket.Seen & EPOLLIN) {
            socket.Seen &= ~EPOLLIN;
            socket.Enabled &= ~PLT_FD_ACCEPT;
            reported = report(socket, PLT_FD_ACCEPT, 0);
        }
        return reported;
    case Phase::Connected:
        if ((socket.Enabled & PLT_FD_READ) && !socket.CloseSeen &&
            (socket.Seen & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR | LookAgainRead))) {
            if (!(socket.Seen & (EPOLLRDHUP | EPOLLHUP | EPOLLERR | LookAgainRead))) {
                // Data and nothing else: no need to look.
                socket.Seen &= ~EPOLLIN;
                socket.Enabled &= ~PLT_FD_READ;
                reported |= report(socket, PLT_FD_READ, 0);
            } else {
                // A look without taking tells data from the peer's close and from a reset.
                socket.Seen &= ~(EPOLLIN | LookAgainRead);
                char byte;
                const ssize_t got = recv(socket.Descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
                if (got > 0) {
                    socket.Enabled &= ~PLT_FD_READ;
                    reported |= report(socket, PLT_FD_READ, 0);
                } else if (got == 0) {
                    socket.CloseSeen = true;
                    reported |= report(socket, PLT_FD_CLOSE, 0);
                } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    socket.CloseSeen = true;
                    reported |= report(socket, PLT_FD_CLOSE, PLTsocketErrorFromErrno(errno));
                }
            }
        }
        if (socket.Enabled & PLT_FD_WRITE) {
            if (socket.Seen & (EPOLLOUT | LookAgainWrite)) {
                // Room reported while the socket was filled again is no room: the look also has
                // the set report the next room.
                socket.Seen &= ~(EPOLLOUT | LookAgainWrite);
                if (readinessNow(socket, POLLOUT)) {
                    socket.Seen |= EPOLLOUT;
                }
            }
            if (socket.Seen & (EPOLLOUT | EPOLLERR | EPOLLHUP)) {
                socket.Seen &= ~EPOLLOUT;
                socket.Enabled &= ~PLT_FD_WRITE;
                reported |= report(socket, PLT_FD_WRITE, 0);
            }
        }
        return reported;
    default:
        return false;
    }
}

// Caller holds the table's mutex. Has the readiness of the socket looked at: on its watching
// thread just before that thread's next wait (so that a handler reading in a loop does not get a
// report for every read), from any other thread at once.
void lookSoon(const SocketPtr& socket) {
    Watcher* owner = socket->Owner;
    if (!owner) {
        return;
    }
    if (owner->ThreadId != PLTgetCurrentThreadId()) {
        deliver(*socket);
    } else if (!socket->Listed) {
        socket->Listed = true;
        owner->Listed.push_back(socket);
    }
}

// Caller holds the table's mutex. Re-enables the events of mask that the socket asked for, with
// the looks asked for, and has the socket's readiness looked at.
void enable(const SocketPtr& socket, uint32_t mask, uint32_t look) {
    socket->Enabled |= socket->Selected & mask;
    socket->Seen |= look;
    if (socket->Seen) {
        lookSoon(socket);
    }
}

// Caller holds the table's mutex. Registers the socket in its owner's set. A socket that cannot be
// watched (the system is out of memory or of epoll registrations) is reported as failed, so that
// its owner closes it rather than wait for ever.
void watch(Socket& socket) {
    epoll_event event{};
    event.events = WatchedEvents;
    event.data.u64 = socket.Handle;
    if (epoll_ctl(socket.Owner->Poll, EPOLL_CTL_ADD, socket.Descriptor, &event) == 0) {
        socket.InSet = true;
        return;
    }
    const uint32_t error = PLTsocketErrorFromErrno(errno == ENOMEM || errno == ENOSPC ? ENOBUFS : errno);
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

bool Watcher::take(const epoll_event* events, int count) {
    bool woken = false;
    Ready.clear();
    for (int i = 0; i < count; ++i) {
        if (events[i].data.u64 == WakeKey) {
            woken = true;
            continue;
        }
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
        entry.first->Seen |= entry.second;
        deliver(*entry.first);
    }
    Ready.clear();
    return woken;
}

bool Watcher::lookAtListed() {
    bool reported = false;
    for (const SocketPtr& socket : Listed) {
        socket->Listed = false;
        if (socket->Owner == this) {
            reported |= deliver(*socket);
        }
    }
    Listed.clear();
    return reported;
}

void Watcher::collect(std::vector<pollfd>& descriptors) { descriptors.push_back(pollfd{Poll, POLLIN, 0}); }

void Watcher::dispatch(const pollfd*, size_t) {
    epoll_event events[MaxEventsPerWait];
    const int reported = epoll_wait(Poll, events, MaxEventsPerWait, 0);
    std::lock_guard<std::mutex> lock(table().Mutex);
    lookAtListed();
    if (reported > 0) {
        take(events, reported);
    }
}

bool Watcher::wait(int wakeDescriptor, int timeout) {
    if (Wake != wakeDescriptor) {
        // Level-triggered: it stays readable until the queue drains it.
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = WakeKey;
        if (epoll_ctl(Poll, EPOLL_CTL_ADD, wakeDescriptor, &event) == 0) {
            Wake = wakeDescriptor;
        } else {
            // Without it in the set, a post could not end the wait: look without waiting.
            timeout = 0;
        }
    }
    {
        std::lock_guard<std::mutex> lock(table().Mutex);
        if (lookAtListed()) {
            timeout = 0;
        }
    }
    epoll_event events[MaxEventsPerWait];
    const int reported = epoll_wait(Poll, events, MaxEventsPerWait, timeout);
    if (reported <= 0) {
        // EINTR: the caller looks at its queue again and comes back.
        return false;
    }
    std::lock_guard<std::mutex> lock(table().Mutex);
    return take(events, reported);
}

// Caller holds the table's mutex.
void detach(Socket& socket) {
    if (socket.Owner) {
        if (socket.InSet) {
            epoll_ctl(socket.Owner->Poll, EPOLL_CTL_DEL, socket.Descriptor, nullptr);
            socket.InSet = false;
        }
        socket.Owner->Sockets.erase(socket.Handle);
        socket.Owner = nullptr;
    }
    socket.Seen = 0;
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
            released.push_back(entry.second);
        }
        for (const SocketPtr& socket : released) {
            detach(*socket);
            socket->Listed = false;
        }
        watcher->Listed.clear();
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
        // The set reports the readiness the socket has now once it is added.
        watch(socket);
    }
    return 0;
}

int PLTconnect(uint32_t handle, const PLTsocketAddress& address) {
    SocketPtr socket = findSocket(handle);
    if (!socket) {
        return PLT_SOCKET_ERROR;
    }
    setNoDelay(socket->Descriptor);
    {
        // What the set said of the socket before the attempt says nothing of it.
        std::lock_guard<std::mutex> lock(table().Mutex);
        socket->Seen = 0;
    }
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
        // A loopback peer may have answered already.
        socket->Seen |= LookAgainWrite;
        lookSoon(socket);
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
    socket->Seen = LookAgainRead;
    lookSoon(socket);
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
        // Another peer may wait behind the one taken (or the one that could not be).
        std::lock_guard<std::mutex> lock(table().Mutex);
        const bool none = descriptor < 0 && (error == EAGAIN || error == EWOULDBLOCK);
        enable(socket, PLT_FD_ACCEPT, !none || (socket->Seen & EPOLLIN) ? LookAgainRead : 0);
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
        // The rest waits for room: say when there is some. The set tells when a full socket has
        // room again; buffers that the system lacked are looked for.
        std::lock_guard<std::mutex> lock(table().Mutex);
        const bool full = error == EAGAIN || error == EWOULDBLOCK || sent >= 0;
        enable(socket, PLT_FD_WRITE, full ? 0 : LookAgainWrite);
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
        // A read that did not empty the socket, or data that arrived while the last report was
        // pending, is looked at again.
        std::lock_guard<std::mutex> lock(table().Mutex);
        const bool emptied =
            got > 0 ? uint32_t(got) < size : got < 0 && (error == EAGAIN || error == EWOULDBLOCK);
        uint32_t look = 0;
        if (!emptied || (socket->Seen & EPOLLIN)) {
            socket->Seen &= ~EPOLLIN;
            look = LookAgainRead;
        }
        enable(socket, PLT_FD_READ, look);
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
