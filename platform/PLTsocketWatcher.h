// PLTsocketWatcher.h - the epoll set of a thread that started the socket layer, and the report
// state of each socket it watches.
//
// Each socket is registered in its watcher's set under its handle and serial (never its
// descriptor) from its selection until it is closed or selected anew, edge-triggered, so that a
// wait costs the same however many sockets are idle. Its entry asks for input and the peer's close;
// for room to write only while a connection attempt runs or a write report waits for room (a
// writable socket would otherwise be reported at every change of its entry); and for no input
// while a thread holds its reads (PLTholdReads), so that the watching thread does not wake for an
// answer that is not its own. A connection leaves the set with its descriptor's close: an event
// that the set still reports meanwhile names a serial that no socket of the watcher has. A
// listening socket's entry is level-triggered: the set reports it again while peers wait, so an
// accept needs no look for the next one; while its accept report waits, its entry asks for
// nothing. The entry's events follow PLTsocketRecord::Arming, which any thread changes without the
// lock (PLTchangeArming). A hold given back with PLTreleaseReadsSoon lingers: the watcher lists it
// and ends it at its next sweep, PLTlingeringMilliseconds after the first of the list, unless the
// holder has taken it back meanwhile. The thread's queue eventfd sits in the same set, so one
// epoll_wait is the thread's whole wait. What the set reports is kept per socket (Seen) until the matching
// report is enabled, then turned into reports by Winsock's rules (PLTdeliverSocketReadiness); a
// call that may leave readiness behind (a read that filled its buffer, an accept, a send that
// found no buffers) asks for a fresh look instead. Everything here is guarded by PLTsocketMutex unless it
// says otherwise. Only the socket layer's own sources use this header.
#pragma once

#include "PLTerror.h"
#include "PLTmessageQueue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/epoll.h>
#include <unordered_map>
#include <utility>
#include <vector>

struct PLTsocketWatcher;

/// Where a socket is in its life, as far as its reports go.
enum class PLTsocketPhase { Idle, Connecting, Connected, Failed, Listening };

/// Requests kept in PLTsocketRecord::Seen beside the epoll bits: look at the socket's readiness
/// again before trusting (or for want of) what the set said.
constexpr uint32_t PLTlookAgainRead = 1u << 28;
constexpr uint32_t PLTlookAgainWrite = 1u << 29;

/// The one mutex of the socket layer: the table, the watchers and every socket's report state.
std::mutex& PLTsocketMutex();

/// Bits of PLTsocketRecord::Arming: what the socket's entry in its set leaves out or adds.
constexpr uint32_t PLTarmReadsHeld = 1u << 0; ///< no input events: a thread reads it itself
constexpr uint32_t PLTarmWrite = 1u << 1;     ///< room to write is reported
/// Held, but its holder reads no more for now (PLTreleaseReadsSoon): the watching thread gives the
/// reads back at its next sweep unless the holder takes them again first.
constexpr uint32_t PLTarmLingering = 1u << 2;

/// How long a hold given back with PLTreleaseReadsSoon lingers at most before its watching thread
/// ends it, in milliseconds.
constexpr int PLTlingeringMilliseconds = 20;
constexpr uint32_t PLTarmListening = 1u << 3; ///< level-triggered input only: a listening socket

/// A socket: its descriptor, closed when the last reference goes, and its report state.
struct PLTsocketRecord {
    PLTsocketRecord(int descriptor, uint32_t handle);
    ~PLTsocketRecord();
    PLTsocketRecord(const PLTsocketRecord&) = delete;
    PLTsocketRecord& operator=(const PLTsocketRecord&) = delete;

    const int Descriptor;
    const uint32_t Handle;
    /// The socket's place in the age order of reports.
    const uint64_t Serial;
    // Guarded by PLTsocketMutex.
    PLTsocketPhase State = PLTsocketPhase::Idle;
    uint32_t Window = 0;
    uint32_t Message = 0;
    uint32_t Selected = 0; ///< the events asked for
    uint32_t Enabled = 0;  ///< the events that may be reported now
    bool CloseSeen = false;
    /// Its owner reads nothing for now (PLTpauseReads): a failure of the connection is reported
    /// at once, unread data or not.
    bool ReadsPaused = false;
    PLTsocketWatcher* Owner = nullptr;
    bool InSet = false;       ///< registered in the owner's epoll set
    uint32_t Seen = 0;        ///< epoll bits not yet taken by a report, and PLTlookAgain* requests
    bool Listed = false;      ///< in the owner's list of sockets to look at before its next wait
    bool NonBlocking = false; ///< O_NONBLOCK was set (a holder's wait may clear it: Blocking)
    /// A listening socket whose peers inherit TCP_NODELAY from it.
    bool NoDelayInherited = false;
    /// A send has taken bytes: until then an accepted socket has room for certain.
    std::atomic<bool> Sent{false};
    /// The peer's close was seen with no data before it: every read returns 0 from then on.
    std::atomic<bool> EndSeen{false};
    /// In the owner's list of lingering holds.
    bool InLingerList = false;
    /// What its entry in the set asks for beside input and the peer's close (PLTarm* bits);
    /// changed by PLTchangeArming only, with or without the lock.
    std::atomic<uint32_t> Arming{0};
    /// The epoll set the socket is registered in, -1 while none; written under the lock, read
    /// without it by PLTchangeArming.
    std::atomic<int> ArmedSet{-1};
    /// Set when a hold ends: what the set said of the socket's data may be data the holder took,
    /// so the next read report is looked at first.
    std::atomic<bool> ReadByHolder{false};
    /// Closed: calls through a reference fail.
    std::atomic<bool> Closed{false};
    /// Set while the socket is in its owner's list of lingering holds, cleared by the sweep before
    /// it looks: a holder that finds it set needs no lock to have its hold looked at.
    std::atomic<bool> LingerListed{false};
    /// The descriptor is blocking (PLTreceiveHeld made it so); every other call passes
    /// MSG_DONTWAIT, so only the holder's receive waits.
    std::atomic<bool> Blocking{false};
    /// The receive time-out last set on the descriptor, in milliseconds (0xFFFFFFFF: none).
    std::atomic<uint32_t> ReceiveTimeout{0xFFFFFFFF};

    /// A thread reads the socket itself (PLTholdReads): no read or close report meanwhile.
    bool readsHeld() const { return Arming.load() & PLTarmReadsHeld; }
};

using PLTsocketRecordPtr = std::shared_ptr<PLTsocketRecord>;

/// The poll source of one thread: its epoll set and the sockets in it.
struct PLTsocketWatcher : PLTpollSource {
    /// Takes the epoll set.
    PLTsocketWatcher(uint32_t threadId, int poll);
    ~PLTsocketWatcher() override;
    PLTsocketWatcher(const PLTsocketWatcher&) = delete;
    PLTsocketWatcher& operator=(const PLTsocketWatcher&) = delete;

    void collect(std::vector<pollfd>& descriptors) override;
    void dispatch(const pollfd* descriptors, size_t count) override;
    bool waitsItself() const override { return true; }
    /// Looks at the sockets listed first, then waits in the set (without waiting when a look
    /// queued a report).
    bool wait(int wakeDescriptor, int timeout) override;

    /// Takes every socket out of the set and out of the watcher, which then holds none.
    void releaseAll(std::vector<PLTsocketRecordPtr>& released);

    const uint32_t ThreadId;
    const int Poll;        ///< the epoll set
    uint32_t Startups = 1; ///< touched by the owning thread only
    /// The sockets in the set; guarded by PLTsocketMutex.
    std::unordered_map<uint32_t, PLTsocketRecordPtr> Sockets;
    /// The sockets to look at before the next wait; guarded by PLTsocketMutex.
    std::vector<PLTsocketRecordPtr> Listed;
    /// The sockets whose holds may linger, and when the next sweep ends those that do; guarded by
    /// PLTsocketMutex.
    std::vector<PLTsocketRecordPtr> Lingering;
    std::chrono::steady_clock::time_point NextSweep;

private:
    /// Under the mutex: turns what the set reported into reports; true when the queue's eventfd
    /// was among it.
    bool take(const epoll_event* events, int count);
    /// Under the mutex: the looks asked for by this thread's own calls; true when one queued a
    /// report.
    bool lookAtListed();
    /// Under the mutex: ends the holds that linger once their time has come; the wait's time-out
    /// shortened to the next sweep.
    int sweepLingering(int timeout);

    /// The queue's eventfd once it is in the set; owning thread only.
    int Wake = -1;
    /// The sockets of one look at the set with what it reported; kept to spare an allocation per
    /// look. Under the mutex.
    std::vector<std::pair<PLTsocketRecord*, uint32_t>> Ready;
};

/// Sets and clears PLTarm* bits of the socket and brings its entry in the set to them. Any thread,
/// with or without the lock: concurrent changes end with the entry that the last one asks for.
/// The set looks at the socket's readiness for the new events at once.
void PLTchangeArming(PLTsocketRecord& socket, uint32_t set, uint32_t clear);

// Each of these is called with PLTsocketMutex held.

/// Queues the report when the event is selected; true when queued.
bool PLTreportSocketEvent(const PLTsocketRecord& socket, uint32_t event, uint32_t error);
/// Turns the readiness seen into the reports that are enabled, following Winsock's rules; true
/// when one was queued.
bool PLTdeliverSocketReadiness(PLTsocketRecord& socket);
/// Has the socket's readiness looked at: on its watching thread just before that thread's next
/// wait (so that a handler reading in a loop does not get a report for every read), from any other
/// thread at once. Nothing for a socket no thread watches.
void PLTlookAtSocketSoon(const PLTsocketRecordPtr& socket);
/// Registers the socket in its owner's set, which then reports the readiness the socket has now.
/// A socket that cannot be watched (the system is out of memory or of epoll registrations) is
/// reported as failed, so that its owner closes it rather than wait for ever.
void PLTwatchSocket(PLTsocketRecord& socket);
/// Takes the socket out of its owner's set and watcher, and forgets what the set said. A
/// connection that is closing stays in the set until its descriptor is closed.
void PLTunwatchSocket(PLTsocketRecord& socket, bool closing = false);
/// Has the owner end the socket's hold within PLTlingeringMilliseconds unless it is taken again.
void PLTlistLingering(const PLTsocketRecordPtr& socket);
/// Gives the reads of a lingering hold back; false when the holder took them again first. Any
/// thread, with or without the lock.
bool PLTendLingering(PLTsocketRecord& socket);
/// Asks for room-to-write reports from the set while the socket's state needs them: an attempt
/// to connect runs, or a write report is enabled.
void PLTarmForWrite(PLTsocketRecord& socket);

/// Keeps the last error of the calling thread across calls made on the side.
class PLTkeepLastError {
public:
    PLTkeepLastError() : Saved(PLTlastError()) {}
    ~PLTkeepLastError() { PLTsetLastError(Saved); }
    PLTkeepLastError(const PLTkeepLastError&) = delete;
    PLTkeepLastError& operator=(const PLTkeepLastError&) = delete;

private:
    uint32_t Saved;
};
