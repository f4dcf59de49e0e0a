// LLPclient.cpp - the sending side of an LLP exchange: connect, send a message, wait for its answer.
#include "LLPclient.h"

#include "COLbinaryBuffer.h"
#include "COLcriticalSection.h"
#include "COLerror.h"
#include "COLfifoBuffer.h"
#include "COLlocker.h"
#include "LLPclientState.h"
#include "LLPcontrolId.h"
#include "LLPframeReader.h"
#include "MTevent.h"
#include "MTthread.h"
#include "NETexception.h"
#include "NETfunctions.h"
#include "NETsocketState.h"

#include "PLTerror.h"
#include "PLTsocket.h"
#include "PLTthread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

/// How many earlier messages of a connection a late answer is recognised for.
constexpr size_t RememberedMessages = 64;
/// How many bytes of each control id a report of a dropped answer shows.
constexpr uint32_t ReportedIdBytes = 64;
/// How often a sender waiting for the queue to drain looks at it again, in milliseconds.
constexpr uint32_t DrainCheckMilliseconds = 2;

constexpr unsigned char FrameHeader = 0x0B;
constexpr unsigned char FrameTrailer[2] = {0x1C, 0x0D};

} // namespace

struct LLPclient::Member {
    Member() : Wake(PLTcreateSocketWake()) {
        if (!Wake) {
            throw COLerror("An LLP client's wake cannot be made.", COL_ERROR_RESOURCE);
        }
    }
    ~Member() { PLTcloseSocketWake(Wake); }

    std::atomic<uint32_t> ConnectTimeout{3};
    std::atomic<uint32_t> AckTimeout{10};
    std::atomic<uint32_t> MaxRetries{0};
    COLstring Host;
    uint16_t Port = 0;
    MTevent ConnectedEvent;
    std::atomic<const LLPclientState*> State{&LLPclientState::disconnected()};
    /// Connections started and onDisconnect calls seen: an onDisconnect that comes late, for a
    /// connection before the current one, must not end the current one's wait.
    std::atomic<uint64_t> Started{0};
    std::atomic<uint64_t> Ended{0};
    /// Signalled by the onDisconnect of the current connection.
    MTevent EndedEvent;
    /// Wakes the sending thread's wait: an answer taken on another thread, or the connection's end.
    PLTsocketWake* const Wake;

    /// Guards the connection error, written by the network thread, and WaitingSocket.
    std::mutex Mutex;
    bool Error = false;
    COLstring LastError;
    /// The socket whose reads a send holds while it waits; a disconnect interrupts its receive.
    /// Set under the connection's lock too.
    PLTsocketReference WaitingSocket;

    // Under the connection's lock: the answer is taken by whichever thread runs the framing reader.
    /// A message waits for its answer: frames are taken only then.
    bool Awaiting = false;
    bool AckReceived = false;
    COLstring Acknowledgement;
    /// The sending thread runs the framing reader itself: an answer it takes needs no wake.
    bool ReadingOwnAnswer = false;
    /// The control id of the message waiting; empty when it has none.
    std::string WaitingId;
    /// The control ids of the last messages sent on this connection, oldest overwritten first.
    std::array<std::string, RememberedMessages> SentIds;
    size_t NextSentId = 0;
    /// The most bytes seen queued after a write of the sending thread.
    std::atomic<uint32_t> PeakQueued{0};
    /// The piece being written; kept between messages.
    std::vector<unsigned char> Piece;
};

/// Gives the socket's reads back to the network thread at the end of a wait, however it ends.
class LLPclient::HeldReads {
public:
    explicit HeldReads(LLPclient& client) : Client(client) {}
    ~HeldReads() { release(); }
    HeldReads(const HeldReads&) = delete;
    HeldReads& operator=(const HeldReads&) = delete;

    /// Holds the socket's reads (a null socket: nothing to hold). Lock held.
    void hold(PLTsocketReference socket) {
        release();
        Socket = std::move(socket);
        if (Socket) {
            PLTholdReads(Socket);
            std::lock_guard<std::mutex> guard(Client.pMember->Mutex);
            Client.pMember->WaitingSocket = Socket;
        }
    }
    /// Gives the reads back at once.
    void release() {
        if (forget()) {
            PLTreleaseReads(Socket);
            Socket.reset();
        }
    }
    /// Gives the reads back unless the next message takes them first: a sending thread that
    /// sends in turn then holds them throughout, and the network thread takes them once it stops.
    void releaseSoon() {
        if (forget()) {
            PLTreleaseReadsSoon(Socket);
            Socket.reset();
        }
    }
    const PLTsocketReference& socket() const { return Socket; }

private:
    /// The wait is over: a disconnect has no receive to interrupt. False when nothing is held.
    bool forget() {
        if (!Socket) {
            return false;
        }
        std::lock_guard<std::mutex> guard(Client.pMember->Mutex);
        Client.pMember->WaitingSocket.reset();
        return true;
    }

    LLPclient& Client;
    PLTsocketReference Socket;
};

LLPclient::LLPclient() : pMember(new Member) {}

LLPclient::~LLPclient() {
    // Closed at once, before the members go: a handler may be running on the network thread.
    try {
        COLlocker locker(lock());
        NETsocket::state().disconnect(*this);
    } catch (...) {
        // The handle is out of the network thread's table whatever closing it did.
    }
    waitUntilUnused();
}

void LLPclient::setConnectTimeout(uint32_t milliseconds) { pMember->ConnectTimeout = milliseconds; }

void LLPclient::setAckTimeout(uint32_t milliseconds) { pMember->AckTimeout = milliseconds; }

void LLPclient::setMaxRetries(uint32_t count) { pMember->MaxRetries = count; }

void LLPclient::connect(const COLstring& host, uint16_t port) {
    Member& m = *pMember;
    if (host.compare(m.Host) != 0 || port != m.Port) {
        clientState().disconnect(*this);
        m.Host = host;
        m.Port = port;
    }
    clientState().connect(*this);
}

void LLPclient::disconnect() { clientState().disconnect(*this); }

void LLPclient::sendMessage(const COLstring& message, COLstring& acknowledgement) {
    clientState().send(*this, message, acknowledgement);
}

bool LLPclient::isConnected() { return NETconnection::isConnected(); }

const LLPclientState& LLPclient::clientState() const { return *pMember->State.load(); }

uint32_t LLPclient::peakQueuedOutput() const { return pMember->PeakQueued; }

void LLPclient::onRetry(unsigned) {}

void LLPclient::onConnect() { pMember->ConnectedEvent.signal(); }

void LLPclient::onError(const NETexception& error) {
    {
        std::lock_guard<std::mutex> guard(pMember->Mutex);
        pMember->Error = true;
        pMember->LastError = error.Description();
    }
    pMember->ConnectedEvent.signal();
}

void LLPclient::onDisconnect() {
    Member& m = *pMember;
    if (++m.Ended != m.Started) {
        return;
    }
    // A send waiting for its answer learns of the loss at once rather than after its time-out.
    interruptWait();
    m.EndedEvent.signal();
}

void LLPclient::closeSocket() {
    COLlocker locker(lock());
    // Not left to onDisconnect: it runs once the lock is let go, and may come after the next
    // connection has begun.
    setState(LLPclientState::disconnected());
    LLPconnection::closeSocket();
}

void LLPclient::onMessage(const COLbinaryBuffer& message) {
    Member& m = *pMember;
    // Nothing waits: a late answer must not be taken for the next message.
    if (!m.Awaiting || m.AckReceived || isLateAnswer(message)) {
        return;
    }
    m.Acknowledgement.clear();
    m.Acknowledgement.append(message.size(), reinterpret_cast<const char*>(message.start()));
    m.AckReceived = true;
    if (!m.ReadingOwnAnswer) {
        PLTsignalSocketWake(m.Wake);
    }
}

void LLPclient::onIgnoredData(const char*) {}

bool LLPclient::isLateAnswer(const COLbinaryBuffer& answer) {
    Member& m = *pMember;
    std::string named;
    if (m.WaitingId.empty() ||
        !LLPcontrolId::ofAnswer(reinterpret_cast<const char*>(answer.start()), answer.size(), named) ||
        named == m.WaitingId) {
        return false;
    }
    bool earlier = false;
    for (const std::string& sent : m.SentIds) {
        earlier |= sent == named;
    }
    if (!earlier) {
        return false; // names no message of ours: the answer of the one in flight
    }
    COLstring text("An acknowledgement for message ");
    text += LLPframeReader::escaped(reinterpret_cast<const unsigned char*>(named.data()),
                                    static_cast<uint32_t>(named.size()), ReportedIdBytes);
    text += " was dropped because message ";
    text += LLPframeReader::escaped(reinterpret_cast<const unsigned char*>(m.WaitingId.data()),
                                    static_cast<uint32_t>(m.WaitingId.size()), ReportedIdBytes);
    text += " is waiting for its acknowledgement.";
    onIgnoredData(text.c_str());
    return true;
}

void LLPclient::startConnect() {
    Member& m = *pMember;
    {
        std::lock_guard<std::mutex> guard(m.Mutex);
        m.Error = false;
        m.LastError.clear();
    }
    {
        // Answers are matched to the messages of this connection only.
        COLlocker locker(lock());
        for (std::string& sent : m.SentIds) {
            sent.clear();
        }
    }
    // A signal left by an earlier attempt must not end this wait.
    m.ConnectedEvent.reset();
    m.EndedEvent.reset();
    {
        // The last connection's close, which sets "Disconnected", comes before this or makes
        // the connect fail; never in between.
        COLlocker locker(lock());
        setState(LLPclientState::connectionPending());
        ++m.Started;
        try {
            NETconnection::connect(m.Host, m.Port);
        } catch (...) {
            ++m.Ended;
            setState(LLPclientState::disconnected());
            throw;
        }
    }
    if (!m.ConnectedEvent.wait(m.ConnectTimeout)) {
        // Closed at once: nothing was sent, and its end must be over before a new connect.
        NETconnection::disconnect();
        setState(LLPclientState::disconnected());
        throw COLerror("Timed out attempting to connect.", ConnectTimedOut);
    }
    COLstring failure;
    bool failed;
    {
        std::lock_guard<std::mutex> guard(m.Mutex);
        failed = m.Error;
        failure = m.LastError;
    }
    if (failed) {
        // The failed connection closes right after its error; waiting for that lets the caller
        // connect again at once.
        for (int wait = 0; wait < 100 && m.Ended != m.Started; ++wait) {
            m.EndedEvent.wait(100);
        }
        setState(LLPclientState::disconnected());
        COLstring text("An error occurred while attempting to connect:\n");
        text += failure;
        throw COLerror(text, ConnectFailed);
    }
    // Not over "Disconnected": the connection may have closed again already.
    changeState(LLPclientState::connectionPending(), LLPclientState::connected());
}

void LLPclient::closeConnection() {
    {
        // Under the lock that a send's hold takes: no hold can begin in between.
        COLlocker locker(lock());
        bool waiting;
        {
            std::lock_guard<std::mutex> guard(pMember->Mutex);
            waiting = pMember->WaitingSocket != nullptr;
        }
        if (!waiting) {
            // A hold left lingering by the last send would keep the peer's close from the network
            // thread for a while.
            if (const PLTsocketReference socket = socketReference()) {
                PLTreleaseReads(socket);
            }
        }
    }
    close();
    setState(LLPclientState::disconnected());
    // A send that waits on another thread ends at once.
    interruptWait();
}

void LLPclient::interruptWait() {
    Member& m = *pMember;
    {
        // Not the connection's lock: the network thread calls this from a handler.
        std::lock_guard<std::mutex> guard(m.Mutex);
        if (m.WaitingSocket) {
            PLTinterruptHeld(m.WaitingSocket);
        }
    }
    PLTsignalSocketWake(m.Wake);
}

void LLPclient::sendAndWait(const COLstring& message, COLstring& acknowledgement) {
    Member& m = *pMember;
    const LLPclientState& pending = LLPclientState::ackMessagePending();
    std::string id;
    LLPcontrolId::ofMessage(message.c_str(), message.size(), id);
    // A wake left from an earlier message must not end this wait.
    PLTresetSocketWake(m.Wake);
    auto stopWaiting = [&] {
        COLlocker locker(lock());
        m.Awaiting = false;
    };
    auto lost = [&] {
        stopWaiting();
        setState(LLPclientState::disconnected());
        return COLerror("The connection was lost.", ConnectionLost);
    };
    try {
        const uint32_t maxRetries = m.MaxRetries;
        uint32_t retry = 0;
        for (;;) {
            HeldReads held(*this);
            {
                COLlocker locker(lock());
                if (retry == 0) {
                    // An answer left from an earlier message must not count for this one.
                    m.Awaiting = true;
                    m.AckReceived = false;
                    m.Acknowledgement.clear();
                    m.WaitingId = id;
                    if (!id.empty()) {
                        m.SentIds[m.NextSentId] = id;
                        m.NextSentId = (m.NextSentId + 1) % RememberedMessages;
                    }
                }
                if (!NETconnection::isConnected()) {
                    throw lost();
                }
                // Held before the frame leaves: the answer is this thread's to read.
                held.hold(socketReference());
            }
            if (!writeFrame(message)) {
                throw lost();
            }
            const Wait outcome = waitForAnswer(held.socket(), acknowledgement);
            if (outcome == Answered) {
                held.releaseSoon();
            } else {
                held.release();
            }
            if (outcome == Answered) {
                changeState(pending, LLPclientState::connected());
                onAcknowledgement(message, acknowledgement);
                return;
            }
            // A time-out with the connection gone is the same loss, never "Connected" again.
            if (outcome == Lost || &clientState() != &pending) {
                throw lost();
            }
            if (maxRetries == 0 || retry >= maxRetries) {
                stopWaiting();
                if (!changeState(pending, LLPclientState::connected())) {
                    throw lost();
                }
                throw COLerror(maxRetries == 0
                                   ? "Timed out trying to send the message."
                                   : "Reached the maximum number of retries for sending the message.",
                               SendTimedOut);
            }
            ++retry;
            onRetry(retry);
        }
    } catch (...) {
        // Whatever failed (a handler, a write), the client must not stay "Ack Message Pending".
        stopWaiting();
        changeState(pending, LLPclientState::connected());
        throw;
    }
}

bool LLPclient::writeFrame(const COLstring& message) {
    Member& m = *pMember;
    const char* data = message.c_str();
    const uint64_t total = uint64_t(message.size()) + 3;
    uint64_t offset = 0;
    while (offset < total) {
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(PieceSize, total - offset));
        m.Piece.resize(count);
        // The piece covers frame bytes [offset, offset + count): header, message bytes, trailer.
        for (uint32_t at = 0; at < count;) {
            const uint64_t position = offset + at;
            if (position == 0) {
                m.Piece[at++] = FrameHeader;
            } else if (position >= total - 2) {
                m.Piece[at++] = FrameTrailer[position - (total - 2)];
            } else {
                const uint32_t run =
                    static_cast<uint32_t>(std::min<uint64_t>(count - at, total - 2 - position));
                std::memcpy(m.Piece.data() + at, data + (position - 1), run);
                at += run;
            }
        }
        {
            COLlocker locker(lock());
            if (!NETsocket::state().isConnected() || write(m.Piece.data(), count) != count) {
                return false; // a queue past its cap closes the connection
            }
            const uint32_t queued = queuedBytes();
            if (queued > m.PeakQueued) {
                m.PeakQueued = queued;
            }
        }
        offset += count;
        if (!drainTo(offset < total ? PieceSize : 0)) {
            return false;
        }
    }
    return true;
}

bool LLPclient::drainTo(uint32_t limit) {
    Member& m = *pMember;
    using Clock = std::chrono::steady_clock;
    const uint32_t timeout = m.AckTimeout;
    Clock::time_point progressed = Clock::now();
    uint32_t least = 0xFFFFFFFF;
    for (;;) {
        uint32_t queued;
        {
            COLlocker locker(lock());
            if (m.AckReceived) {
                return true; // answered already: what is left goes out anyway
            }
            if (&clientState() != &LLPclientState::ackMessagePending() || !NETsocket::state().isConnected()) {
                return false;
            }
            queued = queuedBytes();
        }
        if (queued <= limit) {
            return true;
        }
        if (queued < least) {
            least = queued;
            progressed = Clock::now();
        } else if (timeout != MTthread::Infinite &&
                   Clock::now() - progressed >= std::chrono::milliseconds(timeout)) {
            // Half a frame cannot be followed by anything: the connection goes.
            NETconnection::disconnect();
            throw COLerror("The peer stopped taking the message.", SendStalled);
        }
        if (PLTwaitForSocket(nullptr, m.Wake, DrainCheckMilliseconds) == PLT_WAIT_OBJECT_0 + 1) {
            // The connection's end, or an answer; both are looked at above. Cleared so that the
            // wait does not spin.
            COLlocker locker(lock());
            if (!m.AckReceived) {
                PLTresetSocketWake(m.Wake);
            }
        }
    }
}

LLPclient::Wait LLPclient::waitForAnswer(const PLTsocketReference& socket, COLstring& acknowledgement) {
    Member& m = *pMember;
    const LLPclientState& pending = LLPclientState::ackMessagePending();
    using Clock = std::chrono::steady_clock;
    const uint32_t timeout = m.AckTimeout;
    const bool limited = timeout != MTthread::Infinite;
    // Answers dropped as late do not restart the time-out.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout : 0);
    // The first wait takes the whole time-out: the same every time, so the socket keeps it set.
    uint32_t wait = limited ? timeout : PLT_INFINITE;
    unsigned char bytes[ReadSize];
    for (;;) {
        int got = PLT_SOCKET_ERROR;
        uint32_t error = PLT_WSAEWOULDBLOCK;
        if (socket) {
            got = PLTreceiveHeld(socket, bytes, sizeof bytes, wait);
            if (got < 0) {
                error = NETlastError();
            }
        } else if (PLTwaitForSocket(nullptr, m.Wake, wait) == PLT_WAIT_OBJECT_0 + 1) {
            PLTresetSocketWake(m.Wake);
        }
        {
            COLlocker locker(lock());
            if (got > 0) {
                m.ReadingOwnAnswer = true;
                takeBytes(bytes, static_cast<uint32_t>(got));
                m.ReadingOwnAnswer = false;
            }
            if (m.AckReceived) {
                acknowledgement = m.Acknowledgement;
                m.Awaiting = false;
                return Answered;
            }
            // 0: the peer has closed, or a disconnect ended the wait.
            if (got == 0 || error != PLT_WSAEWOULDBLOCK || &clientState() != &pending ||
                !NETsocket::state().isConnected()) {
                return Lost;
            }
        }
        const bool more = got == static_cast<int>(sizeof bytes);
        if (limited) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 && !more) {
                return TimedOut;
            }
            // Rounded up, so that the wait never ends before the deadline.
            wait = left > 0 ? static_cast<uint32_t>(left) + 1 : 0;
        } else {
            wait = PLT_INFINITE;
        }
        if (more) {
            wait = 0; // a full read: the rest is most likely there already
        }
    }
}

void LLPclient::setState(const LLPclientState& state) { pMember->State.store(&state); }

bool LLPclient::changeState(const LLPclientState& expected, const LLPclientState& next) {
    const LLPclientState* current = &expected;
    return pMember->State.compare_exchange_strong(current, &next);
}
