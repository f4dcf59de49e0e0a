// KOVAserverListenerPrivate.h - the inner part of an LLP server: the road of a message to KOVA MS,
// the replies to the peer, and the server's Message Threads.
//
// Settings are copied under KOVAconfigurationLock() (Configuration.h) and used after it is
// released. A message reaches KOVA MS as two files that are durable under their final names
// before anything else happens: the payload, created whole and never over another file, then
// its descriptor the same way, each directory synced. A record id is never one whose files
// (payload, descriptor, processed descriptor, acknowledgement) are still about.
//
// The files are written, and the replies sent, by the server's writer (KOVAinboundWriter), off
// the network thread.
//
// THE MESSAGE THREADS. The list has its own guard, taken after the configuration lock and held
// only to change or copy the list and to start a thread: a thread that removes itself goes to
// a list of finished threads, which are waited for and released later by the writer (before it
// starts the next thread) or by whoever stops the server, never by themselves, never with the
// guard held and never with a link's lock held: a finishing thread takes its link's lock to tell
// a half-closed connection that it answered.
// A thread's reply and a stop request exclude each other (KOVAmessageThread), so a thread of a
// closing connection either has replied before the close or never replies.
// Waiting places: a message that will wait for KOVA MS takes one when it arrives, and gives it
// back when its Message Thread leaves the list (or when it ends on its way there). At most
// MaxWaitingMessages of one connection, MaxAddressWaitingMessages of one remote address and
// MaxServerWaitingMessages of the server hold one: a connection whose message finds no place
// pauses its reads and is listed under the same guard. A place given back has its own
// connection resume when that one paused for its own places, the connections of its address
// that paused for the address's places, and every connection that paused for the server's
// places once there is room again. So a peer whose messages KOVA MS never acknowledges holds up
// only its own connection, until it closes (its threads are stopped then, and their places
// given back), and no single address, with however many connections, takes every place. A
// connection, an address or the server that stays paused for LongPauseTime is logged at level
// 1, once per such stretch.
#pragma once

#include "COLstring.h"
#include "KOVAinboundMessage.h"
#include "KOVAinboundWriter.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class Configuration;
class KOVAmessageThread;
class KOVArecordIdBlock;
class KOVAserverConnection;
class SenderRoute;
class Server;

class KOVAserverListenerPrivate {
public:
    /// The most messages of one connection that wait for KOVA MS at once.
    static constexpr uint32_t MaxWaitingMessages = 64;
    /// The most messages of one server that wait for KOVA MS at once.
    static constexpr uint32_t MaxServerWaitingMessages = 1024;
    /// The most messages of one remote address that wait for KOVA MS at once: half of the
    /// server's places, so that another address always finds some.
    static constexpr uint32_t MaxAddressWaitingMessages = MaxServerWaitingMessages / 2;
    /// How long an address's connection errors stay one series, in seconds: the first error of
    /// a series is logged at level 1 (mailed), the later ones at level 2.
    static constexpr uint32_t ErrorSeriesQuiet = 60;
    /// How long a connection or the server stays paused for its waiting places before it is
    /// logged, in milliseconds.
    static constexpr uint32_t LongPauseTime = 60000;

    /// Neither record is owned; both outlive the listener.
    KOVAserverListenerPrivate(Configuration& configuration, Server& server);
    /// Stops and releases the Message Threads still there.
    ~KOVAserverListenerPrivate();

    KOVAserverListenerPrivate(const KOVAserverListenerPrivate&) = delete;
    KOVAserverListenerPrivate& operator=(const KOVAserverListenerPrivate&) = delete;

    /// The server record served (configuration lock for its members).
    Server& server();
    /// Serves the record now at the listener's place (the list moved). Configuration lock.
    void setServer(Server& server);
    /// "Server " and the name in double quotes, read under the configuration lock.
    COLstring prefix();

    /// The server's settings, copied under the configuration lock.
    KOVAinboundMessage settings();
    /// Takes the record id and the sender route into message, under the configuration lock:
    /// the counter's id (never below the reserved block's start, KOVArecordIdBlock), moved past
    /// every id whose files exist, and the next id stored; then, without the lock, reserves the
    /// next block on disk when the id begins it. Throws prefix ": Could not find it's sender
    /// route: " route (0x80000101) when no route has the server's Route as CpaName (the id is
    /// then used all the same), and the block's errors (the id must not be used).
    void takeRecordId(KOVAinboundMessage& message);
    /// The first sender route whose CpaName equals the name (case matters); null when none. The
    /// caller holds the configuration lock.
    SenderRoute* findSenderRoute(const COLstring& route);
    /// The server's writer, which makes the messages durable and answers them.
    KOVAinboundWriter& writer();
    /// Writes the payload and then the descriptor, each created whole under its final name and
    /// synced with its directory (KOVAinboundWriter::writeNow), on the calling thread. Throws the
    /// file layer's COLerror when either cannot be made (an existing file included); a payload
    /// whose descriptor failed is removed again, as KOVA MS never saw it.
    void writeMessageFiles(const COLstring& message, const KOVAinboundMessage& settings);

    /// The engine's ACK (positive) or NACK for the message. A QSD engine's is built after the
    /// configuration lock is released (AckEngineQsd::Detached), any other under it.
    COLstring reply(const COLstring& message, bool positive);
    /// Logs a reply built by reply() after the prefix ("Sent an acknowledgement."
    /// or "Sent this negative acknowledgement:", then the text at level 3) and sends it.
    void send(KOVAserverConnection& connection, const COLstring& text, bool positive,
              const COLstring& prefix);

    /// Appends a Message Thread to the list, which then owns it, and starts it under the guard.
    /// reserved: it takes over a place that admitWaitingMessage gave its connection, else it
    /// takes one of its own, past the bounds if need be. When it cannot start it leaves the list
    /// (the place stays with the caller), and start's error is thrown.
    void startMessageThread(const std::shared_ptr<KOVAmessageThread>& thread, bool reserved = false);
    /// Moves the thread of that record id to the finished ones (called by the thread itself) and
    /// gives its place back.
    void removeMessageThread(uint32_t recordId);
    /// Waits for and releases the threads that have removed themselves. Never with a link's lock
    /// held (KOVAinboundWriter::Link::Lock): a thread that ends may still take it.
    void releaseFinishedThreads();
    /// Asks the threads of the connection to stop, without waiting; they will not reply.
    void stopMessageThreadsOf(const KOVAserverConnection* connection);
    /// Asks every thread to stop and waits for each, without the guard; the list ends empty.
    void stopMessageThreads();
    /// The number of threads in the list (finished ones not counted).
    uint32_t messageThreadCount();
    /// Whether another message of the connection may wait for KOVA MS now, counting those still
    /// with the writer; when it may, one place is kept for it (a Message Thread takes it over, or
    /// giveBackWaitingPlace returns it); when not, the connection is listed to resume its reads
    /// once a place it may take is free, and its pause starts unless it is listed already.
    /// Network thread.
    bool admitWaitingMessage(KOVAserverConnection& connection);
    /// Returns a place kept by admitWaitingMessage for the link's connection; the listed
    /// connections that may take it resume.
    void giveBackWaitingPlace(KOVAinboundWriter::Link& link);
    /// Takes a closing connection off the list of those waiting to resume.
    void forgetPausedConnection(const KOVAserverConnection* connection);
    /// Logs, at level 1, every pause for waiting places that has lasted the long pause time and
    /// was not logged yet: "64 messages of the connection from <address> have waited for KOVA MS
    /// for more than a minute." for a connection, "512 messages of <address> have waited ..."
    /// for an address, "1024 messages have waited ..." (the server's places) for the server.
    /// Returns the milliseconds until the next pause reaches that time, 0 when none is under way.
    uint32_t reportLongPauses();
    /// The long pause time (LongPauseTime at first); for tests.
    std::atomic<uint32_t> LongPause;
    /// The most waiting places of the server (MaxServerWaitingMessages at first); for tests.
    std::atomic<uint32_t> ServerPlaces;
    /// The most waiting places of one address (MaxAddressWaitingMessages at first); for tests.
    std::atomic<uint32_t> AddressPlaces;
    /// The listener's timer is set for reportLongPauses; network thread.
    std::atomic<bool> PauseTimerSet{false};
    /// The connections that have a Message Thread in the list now, sorted.
    std::vector<const KOVAserverConnection*> connectionsWithMessageThreads();
    /// Whether the connection has a Message Thread in the list now.
    bool hasMessageThreadOf(const KOVAserverConnection* connection);

    /// The level of a connection error from the remote address now: 1 when it begins a series
    /// (no error from that address for ErrorSeriesQuiet), else 2. Any thread.
    int32_t connectionErrorLevel(uint32_t address);
    /// How long an address's errors stay one series (ErrorSeriesQuiet at first), in
    /// milliseconds; for tests.
    std::atomic<uint32_t> ErrorSeriesTime;

    /// The duplicate test: whether the message equals the last one recorded, told by its length
    /// and SHA-256 digest. False while none is kept. Any thread.
    bool isLastMessage(const COLstring& message);
    /// Records the message as the last one: once its files are committed (and, when the server
    /// waits for KOVA MS, once KOVA MS confirmed it). Only its length and digest are kept, and
    /// only when discardDuplicates (the message's settings): else any earlier one is forgotten,
    /// so that a message from before duplicates were turned on never counts as the last one.
    /// Any thread.
    void setLastMessage(const COLstring& message, bool discardDuplicates);
    /// The bytes kept for the last message: 0 when none is; for tests.
    size_t lastMessageBytesKept();

    // The connections of the server: network thread only.

    /// The most connections the server holds; more are closed at once.
    std::atomic<uint32_t> ConnectionLimit;
    /// The frame time-out of the connections accepted from now on, in milliseconds.
    std::atomic<uint32_t> ConnectionFrameTimeout;
    /// The probing of the connections accepted from now on (KOVAserverListener::KeepAlive*).
    std::atomic<uint32_t> KeepAliveIdle;
    std::atomic<uint32_t> KeepAliveInterval;
    std::atomic<uint32_t> KeepAliveProbes;
    std::atomic<uint32_t> UnacknowledgedTimeout;
    /// When a connection past the most was last logged, and how many were closed since.
    std::chrono::steady_clock::time_point LastRefusalEntry;
    bool RefusalLogged = false;
    uint32_t RefusedSinceEntry = 0;
    /// How often closed connections are logged, in milliseconds
    /// (KOVAserverListener::RefusalLogInterval at first).
    std::atomic<uint32_t> ClosedLogInterval;
    /// When connections closed to make room were last logged, and how many of each address
    /// since, idle ones and those inside an unfinished frame (keyed by address and that).
    std::chrono::steady_clock::time_point LastRoomEntry;
    bool RoomLogged = false;
    std::map<std::pair<uint32_t, bool>, uint32_t> RoomMadeSinceEntry;

    /// The answer of the socket layer to listen: none yet, listening, or failed.
    enum EListenState { ListenPending, ListenDone, ListenFailed };
    /// The level of the listening socket's error entries: 2 while start waits for the listen (its
    /// own entry reports the failure at its failure level), 1 otherwise.
    std::atomic<int32_t> ListenFailureLevel{1};
    /// The last start failed at the listen.
    std::atomic<bool> StartFailedToListen{false};

    /// Forgets the previous answer.
    void resetListenState();
    /// Records the answer and wakes start.
    void setListenState(EListenState state, const COLstring& error = "", uint32_t code = 0);
    /// Waits up to milliseconds for an answer; ListenPending when none came.
    EListenState waitForListenState(uint32_t milliseconds, COLstring& error, uint32_t& code);

private:
    /// takeRecordId's part under the configuration lock, which the caller holds.
    void takeRecordIdLocked(KOVAinboundMessage& message);
    /// The record id block of the configuration's file.
    KOVArecordIdBlock& recordIdBlock();

    Configuration& TheConfiguration;
    Server* pServer;

    std::mutex ThreadsGuard;
    std::list<std::shared_ptr<KOVAmessageThread>> Threads;
    std::vector<std::shared_ptr<KOVAmessageThread>> FinishedThreads;
    /// Whose places a paused connection waits for.
    enum EPlaces { ForOwnPlaces, ForAddressPlaces, ForServerPlaces };
    /// A connection whose reads wait for a place.
    struct PausedConnection {
        KOVAserverConnection* Connection;
        const KOVAinboundWriter::Link* Link;
        /// The first of the bounds it met: its own places, its address's or the server's.
        EPlaces For;
        /// The peer's address, for the log.
        COLstring Peer;
        std::chrono::steady_clock::time_point Since;
        bool Logged;
    };
    /// The places of one address and its pause while one of its connections waits for them.
    struct AddressState {
        uint32_t Taken = 0;
        std::chrono::steady_clock::time_point PausedSince;
        bool PauseLogged = false;
    };
    /// Under ThreadsGuard: the connections whose reads wait for a place; the places taken, of
    /// the server and of each address that holds some; and the server's pause while one of its
    /// connections waits for its places.
    std::vector<PausedConnection> PausedConnections;
    uint32_t TakenPlaces = 0;
    std::map<uint32_t, AddressState> Addresses;
    std::chrono::steady_clock::time_point ServerPausedSince;
    bool ServerPauseLogged = false;
    /// Takes one place for the link's connection; ThreadsGuard held.
    void takePlace(KOVAinboundWriter::Link& link);
    /// Gives one place of the link back; resumes the listed connections that may take it unless
    /// told not to. ThreadsGuard held.
    void releasePlace(KOVAinboundWriter::Link& link, bool resume = true);

    /// A message as the duplicate test knows it.
    struct MessageDigest {
        uint32_t Length;
        std::array<unsigned char, 32> Sha256;
    };
    std::mutex LastMessageGuard;
    std::optional<MessageDigest> LastMessage;

    std::mutex ErrorSeriesGuard;
    /// When each address's last connection error came; those a series old are forgotten.
    std::map<uint32_t, std::chrono::steady_clock::time_point> LastErrors;
    std::chrono::steady_clock::time_point LastErrorsPruned;

    std::mutex ListenGuard;
    std::condition_variable ListenAnswered;
    EListenState ListenState = ListenPending;
    COLstring ListenError;
    uint32_t ListenCode = 0;

    /// Last: it goes first, while everything it uses is still there.
    std::unique_ptr<KOVAinboundWriter> Writer;
};
