// KOVAserverListener.h - one LLP server: listens on its Server's port and carries each message
// that arrives to KOVA MS, answering the peer with an ACK or a NACK.
//
//   KOVAserverListener listener(configuration, configuration.serverList().server(0));
//   listener.start();   // throws when the port cannot be listened on
//   ...
//   listener.stop();    // no more replies; connections closed
//
// The road of a message (handleMessage, on the network thread): when the server waits for KOVA
// MS and the connection's or the server's waiting places are all taken
// (KOVAserverListenerPrivate), hold it back (the connection pauses); log it; answer a
// frame that is no HL7 message with the built-in rejection (KOVArejection) and write nothing;
// hand the rest to the server's writer (KOVAinboundWriter), which, off the network thread and
// many at a time: drops it unreplied when duplicates are discarded and it equals the last
// message recorded since the last accepted connection; takes a record id and the sender route;
// writes the payload and its descriptor, both durable under their final names; then records it
// as the last message and replies, or starts a Message Thread that replies (and records it when
// KOVA MS reports success) once KOVA MS has written its result. Replies keep the order of their
// connection's messages. Every failure on the road is logged and answered with a NACK. Log
// texts begin with "Server " and the name in double quotes.
//
// Bounds against peers: at most MaxConnections connections. A new one past that is kept, and the
// address that holds the most connections (the new one counted) gives up its connection idle
// longest (KOVAroomChoice), one with nothing unfinished: no part of a frame, no message with the
// writer or waiting for KOVA MS, nothing unsent; when it has none, the unfinished frame of any
// address that has come the slowest since its first byte goes, provided it is at least
// KOVAroomChoice::FrameMinimumAge old, slower than LLPconnection::MinimumFrameRate and its
// connection has nothing else under way. A frame faster than that is never closed for room. When
// there is neither, the new connection is closed at once instead. All are logged once a minute at
// most. An unfinished frame that receives no byte for FrameTimeout closes its connection; the bytes
// of unfinished frames, of complete ones held back and of those waiting for the writer count
// against the process's LLPframeBudget; a connection whose messages waiting for the writer pass
// KOVAinboundWriter::MaxWaitingBytes pauses its reads until the writer has taken them; a paused
// connection still takes up to PausedReadAhead of its peer's bytes, held with its budget share.
// Every accepted connection has the system probe a peer that goes quiet (KeepAliveIdle and on), so
// a peer that is gone (its host unreachable, or its process ended and its system's socket gone)
// ends its connection within about two minutes, paused or not, as a closed one would end; a live
// peer answers the probes, however long it stays quiet. Connection errors are logged at level 1
// once per series of an address (KOVAserverListenerPrivate::connectionErrorLevel).
#pragma once

#include "COLstring.h"
#include "NETlistener.h"

#include <cstdint>
#include <memory>

class Configuration;
class KOVAserverConnection;
class KOVAserverListenerPrivate;
class Server;

class KOVAserverListener : public NETlistener {
public:
    /// How long start waits for the socket layer's answer to listen, in milliseconds.
    static constexpr uint32_t ListenTimeout = 10000;
    /// The most connections one server holds.
    static constexpr uint32_t MaxConnections = 2048;
    /// How long an unfinished frame waits for its next byte, in milliseconds.
    static constexpr uint32_t FrameTimeout = 60000;
    /// How often, at most, connections closed for MaxConnections are logged, in seconds (those
    /// refused, and those closed to make room, each on their own).
    static constexpr uint32_t RefusalLogInterval = 60;
    /// How often, at most, pauses for waiting places are looked at while one is under way, in
    /// milliseconds.
    static constexpr uint32_t LongPauseCheck = 1000;
    /// How long an accepted connection goes without a segment from its peer before the system
    /// probes the peer, in seconds.
    static constexpr uint32_t KeepAliveIdle = 60;
    /// The time between probes, in seconds, and how many go unanswered before the connection
    /// ends.
    static constexpr uint32_t KeepAliveInterval = 15;
    static constexpr uint32_t KeepAliveProbes = 4;
    /// How long bytes sent (an answer) may stay unacknowledged by a peer that is gone, and how
    /// long probes may go unanswered in all, in milliseconds.
    static constexpr uint32_t UnacknowledgedTimeout = 120000;
    /// How many bytes of its peer's a connection still takes while its messages are held back,
    /// before the socket's reads pause too: enough for a batch sender's pipelined messages, so
    /// that the end of a sender that has gone, which comes behind them, is seen.
    static constexpr uint32_t PausedReadAhead = 1u << 20;
    /// How many bytes of answers may wait unsent on a connection before its reads stop, until
    /// its peer has read them: HL7 peers read each answer before they send on, and one that reads
    /// none must not make the service hold its answers without end.
    static constexpr uint32_t MaxUnsentAnswers = 4u << 20;
    /// The environment variable that lowers the most connections of every server below
    /// MaxConnections (a number from 1 up), for tests on machines with few descriptors.
    static constexpr const char* MaxConnectionsVariable = "KOVA_SERVER_MAX_CONNECTIONS";

    /// Not started. Neither record is owned; both outlive the listener. Holds at most
    /// MaxConnections connections, or fewer when MaxConnectionsVariable says so.
    KOVAserverListener(Configuration& configuration, Server& server);
    /// Stops the listener as stop does (logging " stopping." again), closes its connections.
    ~KOVAserverListener() override;

    /// Logs " starting.", loads the HL7 engine library when the engine is an AckEngineQsd, and
    /// listens on the server's port, waiting up to ListenTimeout for the socket layer's answer.
    /// A failure (a port in use, no answer) is logged at failureLevel as ": Error while
    /// starting:" and the description, and thrown on; failedToListen then tells whether it was
    /// the listen that failed.
    void start(int32_t failureLevel = 1);
    /// Whether the last start failed because the port could not be listened on (rather than for
    /// the server's settings or its engine).
    bool failedToListen();
    /// Logs " stopping.", stops every Message Thread and waits for each (none replies), closes
    /// the listening socket and every connection. Logs its errors; throws nothing.
    void stop();
    /// The Server record served.
    Server& server();
    /// Serves the record now at the listener's place in the list (the manager calls it when an
    /// earlier server was removed).
    void setServer(Server& server);
    /// The road of one incoming message (see above); network thread. False when it was held
    /// back, unlogged: every waiting place is taken and the connection is listed to resume.
    bool handleMessage(KOVAserverConnection& connection, const COLstring& message);
    /// Answers a frame past the connection's size limit with the built-in rejection built from
    /// its first bytes (KOVArejection::tooLongReply); network thread.
    void answerTooLong(KOVAserverConnection& connection, const COLstring& head, uint32_t limit);
    /// How long a pause for waiting places lasts before it is logged
    /// (KOVAserverListenerPrivate::LongPauseTime at first); for tests.
    void setLongPauseTime(uint32_t milliseconds);
    /// The most messages of the server that wait for KOVA MS at once
    /// (KOVAserverListenerPrivate::MaxServerWaitingMessages at first); for tests.
    void setMaxServerWaitingMessages(uint32_t count);
    /// The most connections held (MaxConnections at first); for tests.
    void setMaxConnections(uint32_t count);
    /// The frame time-out of the connections accepted from now on (FrameTimeout at first); for
    /// tests.
    void setFrameTimeout(uint32_t milliseconds);
    /// The probing of the connections accepted from now on (KeepAliveIdle, KeepAliveInterval,
    /// KeepAliveProbes and UnacknowledgedTimeout at first); for tests.
    void setKeepAlive(uint32_t idleSeconds, uint32_t intervalSeconds, uint32_t probes,
                      uint32_t userTimeoutMilliseconds);
    /// The most messages of one address that wait for KOVA MS at once
    /// (KOVAserverListenerPrivate::MaxAddressWaitingMessages at first); for tests.
    void setMaxAddressWaitingMessages(uint32_t count);
    /// How often closed connections are logged, in milliseconds (RefusalLogInterval at first);
    /// for tests.
    void setClosedLogInterval(uint32_t milliseconds);
    /// The inner part, for the connections and the Message Threads.
    KOVAserverListenerPrivate& inner();
    /// The number of Message Threads waiting.
    uint32_t messageThreadCount();

    /// Logs " Error:", LF and the description (at level 2 while start waits for the listen, whose
    /// own entry reports it at start's failure level, else level 1); a failed listen fails start.
    void onError(const NETexception& error) override;
    /// The listening socket is closed: closes every connection and logs " stopped.".
    void onDisconnect() override;
    /// A KOVAserverConnection for the accepted handle, probing its peer; the duplicate test starts
    /// afresh. At the most connections, a connection is closed to make room first (makeRoom);
    /// when there is none to close, no connection (the handle is closed at once). Both logged at
    /// level 2 at most once every RefusalLogInterval: "Closed <n> idle connection(s) of
    /// <address> to make room." and "Closed <n> connection(s) of <address> inside an unfinished
    /// message to make room." per address, or "Closed <n> new connection(s) at once".
    NETconnection* createConnection(uint32_t handle) override;
    /// Logs ": Listening on port " and the port at level 2; start returns.
    void onListening() override;
    /// Ends a pause of accepting, logs the pauses for waiting places that lasted long
    /// (KOVAserverListenerPrivate::reportLongPauses) and the closed connections now due
    /// (reportClosedConnections); network thread.
    void onTimer() override;

private:
    /// Sets the listener's timer for the next look at the pauses (at most LongPauseCheck away).
    void watchLongPauses(uint32_t milliseconds);
    /// Closes the connection that KOVAroomChoice picks for a new one from the peer being
    /// accepted and notes it for the log; false when none may go. Network thread, lock held.
    bool makeRoom();
    /// Notes a connection of the address closed by makeRoom (inside a frame when unfinished) for
    /// the log.
    void logRoomMade(uint32_t address, bool unfinished);
    /// Logs the connections closed at once and those closed to make room (the count of each
    /// address and kind) whose entry is due: the first at once, the next ones once
    /// RefusalLogInterval (setClosedLogInterval) has passed since the last entry of their kind,
    /// however few. Returns the
    /// milliseconds until closes still untold are due, 0 when none is left. Network thread.
    uint32_t reportClosedConnections();
    /// reportClosedConnections, and the listener's timer set for what is left untold.
    void watchClosedConnections();

    std::unique_ptr<KOVAserverListenerPrivate> pMember;
};
