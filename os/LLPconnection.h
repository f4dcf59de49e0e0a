// LLPconnection.h - a TCP connection that carries HL7 messages framed by the Lower Layer Protocol.
//
// Each message travels as 0x0B, the message bytes unchanged, 0x1C 0x0D. writeMessage frames and
// queues one message; the framing reader (onReadable) cuts the incoming stream into messages, which
// arrive through onMessage, however the reads split them. Bytes outside a frame, a frame past the
// size limit, a frame cut off by the end of its connection and errors while reading are reported
// through onIgnoredData and dropped; the connection stays open.
//
// Bounds that a server sets for its peers (none is set unless asked for): a budget shared with
// other connections for the bytes of unfinished frames, of the complete ones that the derived
// class holds back (setHeldBytes) and of the unsent output (LLPframeBudget); a time after which a
// frame that received no byte, or too few (MinimumFrameRate), closes its connection; and a bound
// on the unsent output past which the reads stop (setMaxUnsentOutput), so that a peer that does
// not read is not read from. A server that cannot take more messages now pauses the reads
// (pauseReading): past a read-ahead (setPausedReadAhead, none unless set) the peer's bytes wait
// in the system and the peer waits, until resumeReading. A connection whose reads wait still
// learns at once that its peer failed (a reset, or the system's probes unanswered): it closes
// then, and the frames left unread are dropped. The peer's end of its stream, though, waits
// behind what it sent: the frames before it are still read and handed on; only an unfinished
// frame at the end is dropped.
//
//   class Server : public LLPconnection {
//       void onMessage(const COLbinaryBuffer& message) override { ...; writeMessage(ack, size); }
//       void onIgnoredData(const char* text) override { log(text); }
//   };
#pragma once

#include "LLPframeReader.h"
#include "NETconnection.h"

#include <chrono>
#include <cstdint>
#include <memory>

class COLbinaryBuffer;
class LLPframeBudget;

class LLPconnection : public NETconnection {
public:
    /// The largest message collected unless told otherwise: 16 MiB.
    static constexpr uint32_t DefaultMaxFrameSize = 16u << 20;
    /// The size of the reader's message buffer, made at the first byte of a message: a buffer
    /// grown past it for one message is given back once that message has been delivered or
    /// dropped.
    static constexpr uint32_t StandardMessageSize = LLPframeReader::StandardMessageSize;
    /// A size the message buffer never keeps once its message has been delivered or dropped (any
    /// buffer past StandardMessageSize is given back then).
    static constexpr uint32_t LargeMessageSize = LLPframeReader::LargeMessageSize;
    /// How many bytes of ignored data a report shows at most.
    static constexpr uint32_t MaxReportedBytes = LLPframeReader::MaxReportedBytes;
    /// The most bytes one read of the framing reader takes.
    static constexpr uint32_t ReadSize = 1023;
    /// The slowest an unfinished frame may arrive, in bytes a second, with a frame time-out set:
    /// a frame that receives fewer than this many times the time-out's seconds in one time-out
    /// closes its connection. A live peer sends far faster; a trickle that keeps a frame open
    /// does not.
    static constexpr uint32_t MinimumFrameRate = 500;

    /// Why a connection is closed for its unfinished frame.
    enum EFrameClose {
        /// The frames of the budget's connections went past its limit, and this one's was the
        /// largest.
        BudgetExceeded,
        /// The frame received no byte for frameTimeout.
        FrameTimedOut,
        /// The frame received fewer than MinimumFrameRate bytes a second over a frameTimeout.
        FrameTooSlow,
    };

    /// An outgoing connection, not connected.
    LLPconnection();
    /// A connection accepted by the owner; registered and connected at once.
    LLPconnection(NETlistener* owner, uint32_t handle);
    /// Closes the connection at once and waits until no handler uses it; a derived class whose
    /// handlers use its own members closes it first in its own destructor.
    ~LLPconnection() override;

    /// Queues one frame (0x0B, the size bytes of data, 0x1C 0x0D) with one write, so it is sent
    /// whole; any thread, also from onMessage. An empty message is the three bytes 0x0B 0x1C 0x0D.
    /// Failed precondition when size + 3 does not fit 32 bits or data is null with size > 0.
    void writeMessage(const void* data, uint32_t size);

    /// The largest message the reader collects (DefaultMaxFrameSize at first). A frame that grows
    /// past it is dropped and reported; collection starts again at the next 0x0B.
    uint32_t maxFrameSize() const;
    void setMaxFrameSize(uint32_t bytes);
    /// The bytes the reader's message buffer holds room for: StandardMessageSize (also while the
    /// reader holds none), more while a larger message is collected or delivered.
    uint32_t messageCapacity();
    /// Whether the reader holds a message buffer now: not before the first message, nor after
    /// one that grew it. Lock taken.
    bool holdsMessageBuffer();

    /// The budget the unfinished frame's bytes are reserved from; null (no budget) at first. Set
    /// it before the first read.
    void setFrameBudget(LLPframeBudget* budget);
    /// How long, in milliseconds, an unfinished frame may wait for its next byte before the
    /// connection is closed; 0 (no limit) at first. The frame must also receive
    /// MinimumFrameRate bytes a second over each such stretch. Time while the reads are paused or
    /// stopped for unsent output does not count.
    uint32_t frameTimeout() const;
    void setFrameTimeout(uint32_t milliseconds);
    /// Takes no more bytes from the socket until resumeReading, beyond the read-ahead: what the
    /// reader has taken is still handed on. Once the socket's reads pause, a failure of the peer
    /// closes the connection at once (its unread bytes dropped, onDisconnect as ever). Lock held.
    void pauseReading();
    /// How many bytes a paused connection still takes from its socket (its unfinished frame and
    /// the frames held back, setHeldBytes, together) before the socket's reads pause too: a
    /// peer's end that comes behind a small backlog is then seen, and those bytes count against
    /// the budget as the held frames do. 0 at first: the reads pause at once. Set it before the
    /// first read.
    void setPausedReadAhead(uint32_t bytes);
    /// Has the network thread call onResume and, unless that paused again, read once more. Any
    /// thread. After the peer's end the held frames still go on (onResume); nothing more is read.
    void resumeReading();
    /// How many bytes may wait unsent before the reads stop (0, at first: no bound); they go on
    /// once no more than that wait, unless paused (pauseReading) as well. A peer that does not
    /// read its answers is then not read from. The unsent bytes count in the budget share.
    void setMaxUnsentOutput(uint32_t bytes);
    /// Whether the reads are stopped for unsent output now. Lock taken.
    bool isOutputPaused();
    /// Whether the reads are paused. Lock held.
    bool isReadingPaused();
    /// When the last byte from the peer was read; before the first, when the object was made
    /// (for an accepted connection, its accept). Lock taken.
    std::chrono::steady_clock::time_point lastByteTime();
    /// Whether the reader holds part of a frame. Lock taken.
    bool hasUnfinishedFrame();
    /// When the unfinished frame began: the read that brought its first byte, moved on by the
    /// time its reads were paused since, so that the time from it to now is the time the frame
    /// could arrive. Meaningful only while hasUnfinishedFrame. Lock taken.
    std::chrono::steady_clock::time_point frameStartTime();
    /// The bytes of the unfinished frame received so far; 0 without one. Lock taken.
    uint32_t unfinishedFrameBytes();
    /// Drops the unfinished frame, settles its budget share to 0 and closes the connection on the
    /// network thread (reported to onFrameClose as BudgetExceeded first, when it was connected,
    /// which drops the frames held back as well). Any thread that holds no other connection's
    /// lock.
    void giveBackFrame();

    /// The framing reader: reads at most 1,023 bytes and passes on what they complete. Network
    /// thread, lock held. Never throws: errors are reported through onIgnoredData and drop the
    /// message in progress. Reads nothing while paused or closing.
    void onReadable() override;
    /// Queues the bytes as NETconnection does, and counts what waits unsent (setMaxUnsentOutput).
    uint32_t write(const void* data, uint32_t count) override;
    /// Closes a connection given back for the budget, or resumes paused reads (resumeReading);
    /// then sends what is queued, and reads again once the unsent bytes fell to their bound.
    void flushOutput() override;
    /// Closes the connection when its unfinished frame timed out (frameTimeout); then the graceful
    /// close's own time-out.
    void onTimer() override;

    /// Called once per complete frame with the bytes between 0x0B and 0x1C 0x0D, lock held, on the
    /// thread that runs the framing reader: the network thread, or one that reads for itself
    /// (takeBytes). The buffer is only valid during the call.
    virtual void onMessage(const COLbinaryBuffer& message) = 0;
    /// Called with a report of data that was dropped: bytes outside a frame ("The following
    /// incoming data will be ignored because it was not preceded by the LLP Header character
    /// 0x0B:", a newline and the bytes, control bytes escaped and at most MaxReportedBytes of
    /// them shown), a frame past the size limit or cut off by a closed connection, or an error
    /// while reading ("Exception while processing LLP message: " and the error's description).
    /// Lock held, on the thread that runs the framing reader, except for a cut-off frame, which is
    /// reported on the thread that closed the connection.
    virtual void onIgnoredData(const char* text) = 0;
    /// A frame past the size limit is being dropped (after its report to onIgnoredData): head
    /// holds its first bytes (LLPframeReader::TooLongHeadSize at most), valid during the call.
    /// Lock held, on the thread that runs the framing reader. Does nothing here.
    virtual void onMessageTooLong(const unsigned char* head, uint32_t count);
    /// The connection is about to be closed for its share of bytes (FrameTimedOut, FrameTooSlow:
    /// the unfinished frame's; BudgetExceeded: that, the frames held back, setHeldBytes, and the
    /// unsent bytes), which is dropped: a
    /// derived class drops its held frames here. Lock held, on the network thread
    /// (BudgetExceeded: the thread whose read needed the room). Does nothing here.
    virtual void onFrameClose(EFrameClose reason, uint64_t bytes);
    /// The reads resume (resumeReading): what the derived class held back may go on now; it may
    /// pause again. Lock held, network thread. Does nothing here.
    virtual void onResume();

    /// Drops a frame in progress (and reports it) before the connection closes, so that no byte of
    /// this connection is glued to the next one's.
    void onSocketClosed() override;
    /// Starts the reader afresh for a new connection.
    void createSocket() override;
    void attachSocket(uint32_t handle) override;

protected:
    /// The bytes of the complete frames that the derived class holds back now: with a budget,
    /// they count in the connection's share beside the unfinished frame's, so that frames a
    /// paused connection keeps are bounded as unfinished ones are. Raised only from onMessage
    /// (the read that completed the frame has reserved its bytes); lowering gives the
    /// difference back. Lock held.
    void setHeldBytes(uint64_t bytes);
    /// Passes the bytes of one read through the framing reader, as onReadable does with its own
    /// read: onMessage and onIgnoredData run on the calling thread. Errors are reported through
    /// onIgnoredData and drop the message in progress. Lock held; with a budget, the lock is
    /// released meanwhile while another connection gives its frame back.
    void takeBytes(const unsigned char* bytes, uint32_t count);

private:
    /// Reports an error met while reading and drops the message in progress; never throws.
    /// Called in a catch block.
    void reportReadFailure();
    /// Empties the reader and settles its budget share to the held frames' bytes; true when a
    /// message was in progress. Lock held.
    bool dropFrame();
    /// Settles the budget share to what the connection holds now: the unfinished frame and the
    /// held frames. Lock held.
    void settleShare();
    /// After a read: notes the byte of an unfinished frame and arms its time-out. Lock held.
    void noteFrameByte();
    /// The frame time-out's look: closes the connection (false) for a frame without a byte for
    /// the time-out or slower than MinimumFrameRate over one, else sets the next look. Lock held.
    bool checkFrame();
    /// Whether the reads are paused or stopped for unsent output. Lock held.
    bool readsStopped() const;
    /// Before a change that may stop or resume the reads: whether they were stopped. After it,
    /// noteReadsStopping notes when a stop began; noteReadsGoingOn moves the frame's times on by
    /// the stop, so that it does not count against the frame. Lock held.
    void noteReadsStopping(bool wereStopped);
    void noteReadsGoingOn(bool wereStopped);
    /// Counts the unsent bytes in the share and stops or resumes the reads for them. Lock held.
    void noteOutput();
    /// Reads what waited in the socket once the reads go on. Lock held.
    void readWhatWaited();
    /// Drops an unfinished frame at the connection's or the stream's end, reported. Lock held.
    void dropFrameAtEnd();
    /// Forgets the reads' and the frame's state for a new socket. Lock held.
    void resetReads();
    /// Tells the socket layer whether the reads are paused, so that a paused socket still reports
    /// its end. Lock held.
    void markReadsPaused(bool paused);
    /// Pauses the socket's reads once a paused connection holds its read-ahead. Lock held.
    void pauseSocketWhenFull();

    struct Member;
    std::unique_ptr<Member> pMember;
};
