// PLTsocketWatcher.cpp - the epoll set of a thread that started the socket layer, and the report
// state of each socket it watches.
#include "PLTsocketWatcher.h"

#include "PLTcurrentThread.h"
#include "PLTsocket.h"
#include "PLTwindow.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How many readiness reports one look at an epoll set takes; the rest wait for the next look.
constexpr int MaxEventsPerWait = 256;
// What every socket's entry asks for, from its selection until it closes.
constexpr uint32_t SteadyEvents = EPOLLRDHUP | EPOLLET;
// The key of the queue's eventfd in a set; 0 is never a handle.
constexpr uint64_t WakeKey = 0;

// The key of a socket's entry: its handle, and its serial for a handle that a later socket takes
// while the entry is still in the set.
uint64_t keyOf(const PLTsocketRecord& socket) {
    return uint64_t(socket.Handle) | uint64_t(uint32_t(socket.Serial)) << 32;
}

std::atomic<uint64_t> NextSerial{0};

// The events of a socket's entry for its PLTarm* bits.
uint32_t eventsOf(uint32_t arming) {
    if (arming & PLTarmListening) {
        return (arming & PLTarmReadsHeld) ? 0u : uint32_t(EPOLLIN);
    }
    uint32_t events = SteadyEvents;
    if (!(arming & PLTarmReadsHeld)) {
        events |= EPOLLIN;
    }
    if (arming & PLTarmWrite) {
        events |= EPOLLOUT;
    }
    return events;
}

// Brings the socket's entry to the events of arming, and again while another thread changed the
// bits meanwhile: whichever change comes last, its events are the entry's once every caller is
// done. A socket in no set has nothing to change; its registration takes the bits as they are.
void applyArming(PLTsocketRecord& socket, uint32_t arming) {
    for (;;) {
        const int set = socket.ArmedSet.load();
        if (set < 0) {
            return;
        }
        epoll_event event{};
        event.events = eventsOf(arming);
        event.data.u64 = keyOf(socket);
        // Fails only once the socket has left the set, and then nothing is left to change.
        epoll_ctl(set, EPOLL_CTL_MOD, socket.Descriptor, &event);
        const uint32_t now = socket.Arming.load();
        if (eventsOf(now) == eventsOf(arming)) {
            return;
        }
        arming = now;
    }
}

// The poll() readiness of the descriptor now, without waiting.
short readinessNow(const PLTsocketRecord& socket, short events) {
    pollfd look{socket.Descriptor, events, 0};
    return poll(&look, 1, 0) == 1 ? look.revents : 0;
}

} // namespace

std::mutex& PLTsocketMutex() {
    // Never destroyed: sockets may be used and closed by threads that outlive static destruction.
    static std::mutex* Mutex = new std::mutex;
    return *Mutex;
}

PLTsocketRecord::PLTsocketRecord(int descriptor, uint32_t handle)
    : Descriptor(descriptor), Handle(handle), Serial(NextSerial++) {}

PLTsocketRecord::~PLTsocketRecord() { close(Descriptor); }

PLTsocketWatcher::PLTsocketWatcher(uint32_t threadId, int poll) : ThreadId(threadId), Poll(poll) {}

PLTsocketWatcher::~PLTsocketWatcher() { close(Poll); }

void PLTsocketWatcher::releaseAll(std::vector<PLTsocketRecordPtr>& released) {
    for (auto& entry : Sockets) {
        released.push_back(entry.second);
    }
    for (const PLTsocketRecordPtr& socket : released) {
        PLTunwatchSocket(*socket);
        socket->Listed = false;
    }
    Listed.clear();
}

bool PLTreportSocketEvent(const PLTsocketRecord& socket, uint32_t event, uint32_t error) {
    if (!(socket.Selected & event) || !socket.Window) {
        return false;
    }
    PLTkeepLastError keep;
    // A window that has gone takes no reports; nothing is left to tell then.
    return PLTqueueNotification(socket.Window, socket.Message, socket.Handle,
                                event | (PLTselectErrorWord(error) << 16));
}

void PLTchangeArming(PLTsocketRecord& socket, uint32_t set, uint32_t clear) {
    uint32_t old = socket.Arming.load();
    uint32_t next;
    do {
        next = (old | set) & ~clear;
    } while (!socket.Arming.compare_exchange_weak(old, next));
    if (eventsOf(next) != eventsOf(old)) {
        applyArming(socket, next);
    }
}

bool PLTendLingering(PLTsocketRecord& socket) {
    // Set first: what the set said of the socket's data may be data the holder took.
    socket.ReadByHolder.store(true);
    uint32_t old = socket.Arming.load();
    uint32_t next;
    do {
        if (!(old & PLTarmLingering)) {
            return false;
        }
        next = old & ~(PLTarmLingering | PLTarmReadsHeld);
    } while (!socket.Arming.compare_exchange_weak(old, next));
    // With its input events back, the set looks at the socket at once.
    applyArming(socket, next);
    return true;
}

void PLTlistLingering(const PLTsocketRecordPtr& socket) {
    PLTsocketWatcher* owner = socket->Owner;
    if (!owner) {
        PLTendLingering(*socket); // no thread would end it
        return;
    }
    socket->LingerListed.store(true);
    if (socket->InLingerList) {
        return;
    }
    socket->InLingerList = true;
    if (owner->Lingering.empty()) {
        owner->NextSweep = std::chrono::steady_clock::now() + std::chrono::milliseconds(PLTlingeringMilliseconds);
        // Its wait may have no end: the wake has it take the sweep's time into account.
        if (owner->ThreadId != PLTgetCurrentThreadId() && socket->Window) {
            PLTkeepLastError keep;
            PLTpostMessage(socket->Window, PLT_WM_NULL, 0, 0);
        }
    }
    owner->Lingering.push_back(socket);
}

void PLTarmForWrite(PLTsocketRecord& socket) {
    const bool wanted = socket.State == PLTsocketPhase::Connecting ||
                        (socket.State == PLTsocketPhase::Connected && (socket.Enabled & PLT_FD_WRITE));
    if (wanted != bool(socket.Arming.load() & PLTarmWrite)) {
        PLTchangeArming(socket, wanted ? PLTarmWrite : 0, wanted ? 0 : PLTarmWrite);
    }
}

namespace {

// PLTdeliverSocketReadiness but for the entry's events that follow it.
bool deliverReadiness(PLTsocketRecord& socket) {
    bool reported = false;
    switch (socket.State) {
    case PLTsocketPhase::Connecting: {
        if (!(socket.Seen & (EPOLLOUT | EPOLLERR | EPOLLHUP | PLTlookAgainWrite))) {
            return false;
        }
        socket.Seen &= ~(EPOLLOUT | EPOLLERR | EPOLLHUP | PLTlookAgainWrite);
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
            socket.State = PLTsocketPhase::Failed;
            return PLTreportSocketEvent(socket, PLT_FD_CONNECT, PLTsocketErrorFromErrno(error));
        }
        socket.State = PLTsocketPhase::Connected;
        reported = PLTreportSocketEvent(socket, PLT_FD_CONNECT, 0);
        // Whatever was written while the attempt ran can go out now.
        reported |= PLTreportSocketEvent(socket, PLT_FD_WRITE, 0);
        return deliverReadiness(socket) || reported;
    }
    case PLTsocketPhase::Listening:
        if (!(socket.Enabled & PLT_FD_ACCEPT)) {
            return false;
        }
        if (socket.Seen & PLTlookAgainRead) {
            socket.Seen &= ~PLTlookAgainRead;
            if (readinessNow(socket, POLLIN) & POLLIN) {
                socket.Seen |= EPOLLIN;
            }
        }
        if (socket.Seen & EPOLLIN) {
            socket.Seen &= ~EPOLLIN;
            socket.Enabled &= ~PLT_FD_ACCEPT;
            reported = PLTreportSocketEvent(socket, PLT_FD_ACCEPT, 0);
        }
        return reported;
    case PLTsocketPhase::Connected:
        // A paused owner learns of a failure now (a reset, or the peer found gone): what it left
        // unread is never reported. The peer's end of its stream waits behind its data, which the
        // owner still reads once it goes on.
        if (socket.ReadsPaused && !socket.CloseSeen && !socket.readsHeld() &&
            (socket.Seen & (EPOLLHUP | EPOLLERR)) &&
            // What the set said may be older than the connection (a socket not yet connected
            // reports a hang-up): only the socket's state now tells.
            (readinessNow(socket, POLLRDHUP) & (POLLHUP | POLLERR))) {
            socket.Seen &= ~(EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR | PLTlookAgainRead);
            int error = 0;
            socklen_t length = sizeof error;
            if (getsockopt(socket.Descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
            socket.CloseSeen = true;
            reported |=
                PLTreportSocketEvent(socket, PLT_FD_CLOSE, error ? PLTsocketErrorFromErrno(error) : 0);
        }
        // While a thread reads the socket itself, what the set saw waits for the release.
        if ((socket.Enabled & PLT_FD_READ) && !socket.CloseSeen && !socket.readsHeld() &&
            (socket.Seen & EPOLLIN) && socket.ReadByHolder.exchange(false)) {
            socket.Seen |= PLTlookAgainRead;
        }
        if ((socket.Enabled & PLT_FD_READ) && !socket.CloseSeen && !socket.readsHeld() &&
            (socket.Seen & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR | PLTlookAgainRead))) {
            if (!(socket.Seen & (EPOLLRDHUP | EPOLLHUP | EPOLLERR | PLTlookAgainRead))) {
                // Data and nothing else: no need to look.
                socket.Seen &= ~EPOLLIN;
                socket.Enabled &= ~PLT_FD_READ;
                reported |= PLTreportSocketEvent(socket, PLT_FD_READ, 0);
            } else {
                // A look without taking tells data from the peer's close and from a reset.
                socket.Seen &= ~(EPOLLIN | PLTlookAgainRead);
                char byte;
                const ssize_t got = recv(socket.Descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
                if (got > 0 && socket.readsHeld()) {
                    // Held meanwhile: the data is the holder's answer, and waits for its release.
                    socket.Seen |= EPOLLIN;
                } else if (got > 0) {
                    socket.Enabled &= ~PLT_FD_READ;
                    reported |= PLTreportSocketEvent(socket, PLT_FD_READ, 0);
                } else if (got == 0 && socket.readsHeld()) {
                    socket.Seen |= EPOLLRDHUP;
                } else if (got == 0) {
                    socket.CloseSeen = true;
                    socket.EndSeen.store(true);
                    reported |= PLTreportSocketEvent(socket, PLT_FD_CLOSE, 0);
                } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    socket.CloseSeen = true;
                    reported |= PLTreportSocketEvent(socket, PLT_FD_CLOSE, PLTsocketErrorFromErrno(errno));
                }
            }
        }
        if (socket.Enabled & PLT_FD_WRITE) {
            if (socket.Seen & (EPOLLOUT | PLTlookAgainWrite)) {
                // Room reported while the socket was filled again is no room: the look also has
                // the set report the next room.
                socket.Seen &= ~(EPOLLOUT | PLTlookAgainWrite);
                if (readinessNow(socket, POLLOUT)) {
                    socket.Seen |= EPOLLOUT;
                }
            }
            if (socket.Seen & (EPOLLOUT | EPOLLERR | EPOLLHUP)) {
                socket.Seen &= ~EPOLLOUT;
                socket.Enabled &= ~PLT_FD_WRITE;
                reported |= PLTreportSocketEvent(socket, PLT_FD_WRITE, 0);
            }
        }
        return reported;
    default:
        return false;
    }
}

} // namespace

bool PLTdeliverSocketReadiness(PLTsocketRecord& socket) {
    const bool reported = deliverReadiness(socket);
    // A write report gone out, or an attempt that ended, needs room reports no more.
    PLTarmForWrite(socket);
    return reported;
}

void PLTlookAtSocketSoon(const PLTsocketRecordPtr& socket) {
    PLTsocketWatcher* owner = socket->Owner;
    if (!owner) {
        return;
    }
    if (owner->ThreadId != PLTgetCurrentThreadId()) {
        PLTdeliverSocketReadiness(*socket);
    } else if (!socket->Listed) {
        socket->Listed = true;
        owner->Listed.push_back(socket);
    }
}

void PLTwatchSocket(PLTsocketRecord& socket) {
    const uint32_t arming = socket.Arming.load();
    epoll_event event{};
    event.events = eventsOf(arming);
    event.data.u64 = keyOf(socket);
    if (epoll_ctl(socket.Owner->Poll, EPOLL_CTL_ADD, socket.Descriptor, &event) == 0) {
        socket.InSet = true;
        socket.ArmedSet.store(socket.Owner->Poll);
        // A holder that changed the bits before the set was known had no entry to change.
        const uint32_t now = socket.Arming.load();
        if (eventsOf(now) != eventsOf(arming)) {
            applyArming(socket, now);
        }
        return;
    }
    const uint32_t error = PLTsocketErrorFromErrno(errno == ENOMEM || errno == ENOSPC ? ENOBUFS : errno);
    switch (socket.State) {
    case PLTsocketPhase::Listening:
        PLTreportSocketEvent(socket, PLT_FD_ACCEPT, error);
        break;
    case PLTsocketPhase::Connecting:
        socket.State = PLTsocketPhase::Failed;
        PLTreportSocketEvent(socket, PLT_FD_CONNECT, error);
        break;
    default:
        socket.CloseSeen = true;
        PLTreportSocketEvent(socket, PLT_FD_CLOSE, error);
        break;
    }
}

bool PLTsocketWatcher::take(const epoll_event* events, int count) {
    bool woken = false;
    Ready.clear();
    for (int i = 0; i < count; ++i) {
        if (events[i].data.u64 == WakeKey) {
            woken = true;
            continue;
        }
        // A socket closed or handed to another thread since the set reported it is gone from here,
        // and so is one whose handle another socket has taken since.
        auto found = Sockets.find(static_cast<uint32_t>(events[i].data.u64));
        if (found != Sockets.end() && keyOf(*found->second) == events[i].data.u64) {
            Ready.emplace_back(found->second.get(), uint32_t(events[i].events));
        }
    }
    // Reports of one look go out oldest socket first, as they would from a scan of the table.
    std::sort(
        Ready.begin(), Ready.end(),
        [](const std::pair<PLTsocketRecord*, uint32_t>& a, const std::pair<PLTsocketRecord*, uint32_t>& b) {
            return a.first->Serial < b.first->Serial;
        });
    for (const auto& entry : Ready) {
        PLTsocketRecord& socket = *entry.first;
        socket.Seen |= entry.second;
        PLTdeliverSocketReadiness(socket);
        if (socket.State == PLTsocketPhase::Listening && (socket.Seen & EPOLLIN)) {
            // Its accept report still waits: the level-triggered entry would report it at every
            // wait until then.
            PLTchangeArming(socket, PLTarmReadsHeld, 0);
        }
    }
    Ready.clear();
    return woken;
}

bool PLTsocketWatcher::lookAtListed() {
    bool reported = false;
    for (const PLTsocketRecordPtr& socket : Listed) {
        socket->Listed = false;
        if (socket->Owner == this) {
            reported |= PLTdeliverSocketReadiness(*socket);
        }
    }
    Listed.clear();
    return reported;
}

int PLTsocketWatcher::sweepLingering(int timeout) {
    if (Lingering.empty()) {
        return timeout;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    if (now >= NextSweep) {
        // A hold that lingers now has had its time: its holder did not come back for it. One
        // still in use is listed again when it lingers next.
        for (const PLTsocketRecordPtr& socket : Lingering) {
            // Cleared before the look: a holder that lingers after it lists the socket again.
            socket->LingerListed.store(false);
            socket->InLingerList = false;
            PLTendLingering(*socket);
        }
        Lingering.clear();
        return timeout;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(NextSweep - now).count() + 1;
    return timeout < 0 || timeout > left ? static_cast<int>(left) : timeout;
}

void PLTsocketWatcher::collect(std::vector<pollfd>& descriptors) {
    descriptors.push_back(pollfd{Poll, POLLIN, 0});
}

void PLTsocketWatcher::dispatch(const pollfd*, size_t) {
    epoll_event events[MaxEventsPerWait];
    const int reported = epoll_wait(Poll, events, MaxEventsPerWait, 0);
    std::lock_guard<std::mutex> lock(PLTsocketMutex());
    lookAtListed();
    if (reported > 0) {
        take(events, reported);
    }
}

bool PLTsocketWatcher::wait(int wakeDescriptor, int timeout) {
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
        std::lock_guard<std::mutex> lock(PLTsocketMutex());
        timeout = sweepLingering(timeout);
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
    std::lock_guard<std::mutex> lock(PLTsocketMutex());
    return take(events, reported);
}

void PLTunwatchSocket(PLTsocketRecord& socket, bool closing) {
    if (socket.Owner) {
        if (socket.InSet) {
            socket.ArmedSet.store(-1);
            // A closing connection's entry goes with its descriptor. A listening socket's goes now:
            // level-triggered, it would report peers at every wait while a child process that has
            // not yet run its program holds a copy of the descriptor.
            if (!closing || socket.State == PLTsocketPhase::Listening) {
                epoll_ctl(socket.Owner->Poll, EPOLL_CTL_DEL, socket.Descriptor, nullptr);
            }
            socket.InSet = false;
        }
        socket.Owner->Sockets.erase(socket.Handle);
        if (socket.InLingerList) {
            auto& lingering = socket.Owner->Lingering;
            lingering.erase(std::find_if(lingering.begin(), lingering.end(),
                                         [&](const PLTsocketRecordPtr& entry) { return entry.get() == &socket; }));
            socket.InLingerList = false;
        }
        socket.LingerListed.store(false);
        // A hold nobody reads under any more ends here, or the socket's next watch would ask for no
        // input.
        PLTendLingering(socket);
        socket.Owner = nullptr;
    }
    socket.Seen = 0;
}
