// LLPconnection.cpp - a TCP connection that carries HL7 messages framed by the Lower Layer Protocol.
#include "LLPconnection.h"

#include "COLbinaryBuffer.h"
#include "COLcriticalSection.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "COLstring.h"
#include "COLtempUnlock.h"
#include "LLPframeBudget.h"
#include "NETsocketDispatcher.h"
#include "NETsocketState.h"
#include "PLTsocket.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned char Header = 0x0B;
const unsigned char TrailerFirst = 0x1C;
const unsigned char TrailerLast = 0x0D;

} // namespace

struct LLPconnection::Member : LLPframeReader::Handler {
    explicit Member(LLPconnection& owner) : Owner(owner) {}
    void onFrame(const COLbinaryBuffer& message) override {
        ++Delivered;
        // Out of the share before the owner counts it where it goes (held, or with a writer).
        Owner.settleShare();
        Owner.onMessage(message);
    }
    void onIgnored(const char* text) override { Owner.onIgnoredData(text); }
    void onTooLong(const unsigned char* head, uint32_t count) override {
        Owner.onMessageTooLong(head, count);
    }

    LLPconnection& Owner;
    LLPframeReader Reader{DefaultMaxFrameSize};
    /// Set by the destructor: the derived part is gone, so nothing may be reported.
    bool Destroying = false;

    // Under the lock.
    LLPframeBudget* Budget = nullptr;
    /// Reads are paused (pauseReading); the socket's own reads too once the read-ahead is full.
    bool Paused = false;
    bool SocketPaused = false;
    /// Reads stopped while more than MaxUnsent bytes wait to be sent (0: no bound).
    bool OutputPaused = false;
    uint64_t MaxUnsent = 0;
    /// The unsent bytes as last counted in the budget share.
    uint64_t Unsent = 0;
    /// When the reads last stopped, for either reason.
    std::chrono::steady_clock::time_point StoppedAt;
    /// How much a paused connection still takes (setPausedReadAhead).
    uint64_t ReadAhead = 0;
    /// Given back for the budget or timed out: reads nothing more, closes on the network thread.
    bool Closing = false;
    /// The frame time-out's timer is set.
    bool TimerArmed = false;
    std::chrono::steady_clock::time_point LastFrameByte;
    /// When the last byte arrived; the object's making before the first.
    std::chrono::steady_clock::time_point LastByte = std::chrono::steady_clock::now();
    /// When the unfinished frame's first byte arrived; moved on by the time the reads stopped.
    std::chrono::steady_clock::time_point FrameStart;
    /// The frame time-out's stretch that counts the frame's rate: when it began (moved on as
    /// FrameStart is) and how much of the frame had arrived then.
    std::chrono::steady_clock::time_point RateStart;
    uint32_t RateStartBytes = 0;
    /// Complete frames handed to onMessage so far.
    uint64_t Delivered = 0;
    /// The bytes of the frames the derived class holds back (setHeldBytes).
    uint64_t HeldBytes = 0;

    std::atomic<uint32_t> FrameTimeout{0};
    /// resumeReading asked the network thread to resume.
    std::atomic<bool> ResumeAsked{false};
};

LLPconnection::LLPconnection() : pMember(new Member(*this)) {}

LLPconnection::LLPconnection(NETlistener* owner, uint32_t handle)
    : NETconnection(owner, handle), pMember(new Member(*this)) {}

LLPconnection::~LLPconnection() {
    // Closed through the state, as the base does: an accepted connection that deleted itself is
    // closed already and must take no further usage reference.
    try {
        COLlocker locker(lock());
        pMember->Destroying = true;
        // Out of the budget before anything waits: the budget takes no usage of it from now on.
        pMember->HeldBytes = 0;
        pMember->Unsent = 0;
        dropFrame();
        NETsocket::state().disconnect(*this);
    } catch (...) {
        // The handle is out of the network thread's table whatever closing it did.
    }
    waitUntilUnused();
}

void LLPconnection::writeMessage(const void* data, uint32_t size) {
    COL_PRECONDITION(size <= 0xFFFFFFFFu - 3);
    COL_PRECONDITION(data != 0 || size == 0);
    // Small frames are built on the stack: this runs once per message sent.
    unsigned char local[4096];
    std::vector<unsigned char> large;
    unsigned char* frame = local;
    if (size + 3 > sizeof local) {
        large.resize(size + 3);
        frame = large.data();
    }
    frame[0] = Header;
    if (size > 0) {
        std::memcpy(frame + 1, data, size);
    }
    frame[size + 1] = TrailerFirst;
    frame[size + 2] = TrailerLast;
    write(frame, size + 3);
}

uint32_t LLPconnection::maxFrameSize() const { return pMember->Reader.maxFrameSize(); }

void LLPconnection::setMaxFrameSize(uint32_t bytes) { pMember->Reader.setMaxFrameSize(bytes); }

uint32_t LLPconnection::messageCapacity() {
    COLlocker locker(lock());
    return pMember->Reader.capacity();
}

bool LLPconnection::holdsMessageBuffer() {
    COLlocker locker(lock());
    return pMember->Reader.holdsBuffer();
}

void LLPconnection::setFrameBudget(LLPframeBudget* budget) {
    COLlocker locker(lock());
    dropFrame();
    pMember->Budget = budget;
}

uint32_t LLPconnection::frameTimeout() const { return pMember->FrameTimeout; }

void LLPconnection::setFrameTimeout(uint32_t milliseconds) { pMember->FrameTimeout = milliseconds; }

void LLPconnection::pauseReading() {
    COLlocker locker(lock());
    if (pMember->Paused) {
        return;
    }
    const bool stopped = readsStopped();
    pMember->Paused = true;
    noteReadsStopping(stopped);
    pauseSocketWhenFull();
}

void LLPconnection::setPausedReadAhead(uint32_t bytes) {
    COLlocker locker(lock());
    pMember->ReadAhead = bytes;
}

void LLPconnection::pauseSocketWhenFull() {
    Member& m = *pMember;
    if (m.Paused && !m.SocketPaused && m.HeldBytes + m.Reader.collected() >= m.ReadAhead) {
        m.SocketPaused = true;
        // A peer that fails meanwhile is noticed at once: its unread frames were never answered.
        if (!m.OutputPaused) {
            markReadsPaused(true);
        }
    }
}

bool LLPconnection::readsStopped() const { return pMember->Paused || pMember->OutputPaused; }

void LLPconnection::noteReadsStopping(bool wereStopped) {
    if (!wereStopped && readsStopped()) {
        pMember->StoppedAt = std::chrono::steady_clock::now();
    }
}

void LLPconnection::noteReadsGoingOn(bool wereStopped) {
    Member& m = *pMember;
    if (!wereStopped || readsStopped()) {
        return;
    }
    // Time the peer could not send in does not count against its frame.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    const Clock::duration stopped = now - m.StoppedAt;
    m.FrameStart += std::min(stopped, now - m.FrameStart);
    m.RateStart += std::min(stopped, now - m.RateStart);
    m.LastFrameByte = now;
}

void LLPconnection::setMaxUnsentOutput(uint32_t bytes) {
    COLlocker locker(lock());
    pMember->MaxUnsent = bytes;
}

bool LLPconnection::isOutputPaused() {
    COLlocker locker(lock());
    return pMember->OutputPaused;
}

uint32_t LLPconnection::write(const void* data, uint32_t count) {
    COLlocker locker(lock());
    const uint32_t taken = NETconnection::write(data, count);
    noteOutput();
    return taken;
}

void LLPconnection::noteOutput() {
    Member& m = *pMember;
    const uint64_t unsent =
        m.Closing || m.Destroying || !NETsocket::state().isConnected() ? 0 : queuedBytes();
    if (unsent != m.Unsent) {
        m.Unsent = unsent;
        settleShare();
    }
    const bool over = m.MaxUnsent != 0 && unsent > m.MaxUnsent;
    if (over == m.OutputPaused) {
        return;
    }
    const bool stopped = readsStopped();
    m.OutputPaused = over;
    if (over) {
        noteReadsStopping(stopped);
        // The bytes wait in the socket; a reset still ends the connection at once.
        if (!m.SocketPaused) {
            markReadsPaused(true);
        }
        return;
    }
    noteReadsGoingOn(stopped);
    if (!m.SocketPaused) {
        markReadsPaused(false);
    }
}

void LLPconnection::markReadsPaused(bool paused) {
    if (NETsocket::state().isConnected()) {
        // Fails only for a socket closed meanwhile, which has nothing more to report.
        PLTpauseReads(handle(), paused);
    }
}

void LLPconnection::resumeReading() {
    pMember->ResumeAsked = true;
    try {
        NETsocketDispatcher::instance().requestWrite(this);
    } catch (...) {
        // No network thread to ask: the connection is closing with it.
    }
}

bool LLPconnection::isReadingPaused() {
    COLlocker locker(lock());
    return pMember->Paused;
}

std::chrono::steady_clock::time_point LLPconnection::lastByteTime() {
    COLlocker locker(lock());
    return pMember->LastByte;
}

bool LLPconnection::hasUnfinishedFrame() {
    COLlocker locker(lock());
    return pMember->Reader.inFrame();
}

std::chrono::steady_clock::time_point LLPconnection::frameStartTime() {
    COLlocker locker(lock());
    return pMember->FrameStart;
}

uint32_t LLPconnection::unfinishedFrameBytes() {
    COLlocker locker(lock());
    return pMember->Reader.inFrame() ? pMember->Reader.collected() : 0;
}

void LLPconnection::setHeldBytes(uint64_t bytes) {
    pMember->HeldBytes = bytes;
    settleShare();
}

void LLPconnection::giveBackFrame() {
    COLlocker locker(lock());
    Member& m = *pMember;
    const uint64_t share = m.Reader.collected() + m.HeldBytes + m.Unsent;
    dropFrame();
    if (m.Closing || m.Destroying || !NETsocket::state().isConnected()) {
        // Going already: its answers will not be sent, and must not keep the asker waiting.
        m.Unsent = 0;
        settleShare();
        return;
    }
    m.Closing = true;
    try {
        onFrameClose(BudgetExceeded, share);
    } catch (...) {
    }
    // Whatever the derived class still holds, and the answers, go with the connection in a moment.
    m.HeldBytes = 0;
    m.Unsent = 0;
    settleShare();
    // Closed by a handler of its own: the caller may be inside another connection's.
    try {
        NETsocketDispatcher::instance().requestWrite(this);
    } catch (...) {
    }
}

bool LLPconnection::dropFrame() {
    const bool inProgress = pMember->Reader.reset();
    settleShare();
    return inProgress;
}

void LLPconnection::settleShare() {
    Member& m = *pMember;
    if (m.Budget) {
        // A frame being delivered has left the reader's count: its owner counts it, if it holds it.
        const uint64_t unfinished = m.Reader.inFrame() ? m.Reader.collected() : 0;
        m.Budget->settle(*this, unfinished + m.HeldBytes + m.Unsent);
    }
}

void LLPconnection::noteFrameByte() {
    Member& m = *pMember;
    const uint32_t timeout = m.FrameTimeout;
    if (timeout == 0 || !m.Reader.inFrame()) {
        return;
    }
    m.LastFrameByte = std::chrono::steady_clock::now();
    // Once the peer has closed, the graceful close's own timer runs and must not be replaced.
    if (m.TimerArmed || isCloseReceived()) {
        return;
    }
    try {
        NETsocketDispatcher::instance().setTimer(this, timeout);
        m.TimerArmed = true;
    } catch (...) {
        // Without a timer the frame waits: its bytes still count against the budget.
    }
}

void LLPconnection::onMessageTooLong(const unsigned char*, uint32_t) {}

void LLPconnection::onFrameClose(EFrameClose, uint64_t) {}

void LLPconnection::onResume() {}

void LLPconnection::flushOutput() {
    COLlocker locker(lock());
    Member& m = *pMember;
    if (m.Closing) {
        if (NETsocket::state().isConnected()) {
            disconnect();
        }
        return;
    }
    // Also after the peer's end: what it sent before is still handed on.
    if (m.ResumeAsked.exchange(false) && m.Paused) {
        const bool stopped = readsStopped();
        m.Paused = false;
        if (m.SocketPaused) {
            m.SocketPaused = false;
            if (!m.OutputPaused) {
                markReadsPaused(false);
            }
        }
        noteReadsGoingOn(stopped);
        try {
            onResume();
        } catch (...) {
        }
        settleShare();
        readWhatWaited();
    }
    const bool outputPaused = m.OutputPaused;
    try {
        NETconnection::flushOutput();
    } catch (...) {
        noteOutput();
        throw;
    }
    noteOutput();
    if (outputPaused && !m.OutputPaused) {
        readWhatWaited();
    }
}

void LLPconnection::readWhatWaited() {
    Member& m = *pMember;
    // Its report was used up while the reads were stopped.
    if (!readsStopped() && !m.Closing && !isCloseReceived() && NETsocket::state().isConnected()) {
        onReadable();
    }
}

void LLPconnection::onTimer() {
    {
        COLlocker locker(lock());
        Member& m = *pMember;
        if (m.TimerArmed) {
            m.TimerArmed = false;
            if (m.FrameTimeout != 0 && m.Reader.inFrame() && !m.Closing && NETsocket::state().isConnected() &&
                !checkFrame()) {
                return;
            }
        }
    }
    NETconnection::onTimer();
}

bool LLPconnection::checkFrame() {
    using namespace std::chrono;
    Member& m = *pMember;
    const uint32_t timeout = m.FrameTimeout;
    uint32_t next = timeout;
    if (!readsStopped()) {
        const steady_clock::time_point now = steady_clock::now();
        const uint64_t idle = duration_cast<milliseconds>(now - m.LastFrameByte).count();
        uint64_t stretch = duration_cast<milliseconds>(now - m.RateStart).count();
        EFrameClose reason = FrameTimedOut;
        bool close = idle >= timeout;
        if (!close && stretch >= timeout) {
            const uint64_t arrived = m.Reader.collected() - std::min(m.RateStartBytes, m.Reader.collected());
            if (arrived < uint64_t(MinimumFrameRate) * timeout / 1000) {
                reason = FrameTooSlow;
                close = true;
            } else {
                m.RateStart = now;
                m.RateStartBytes = m.Reader.collected();
                stretch = 0;
            }
        }
        if (close) {
            const uint32_t collected = m.Reader.collected();
            dropFrame();
            m.Closing = true;
            try {
                onFrameClose(reason, collected);
            } catch (...) {
            }
            disconnect();
            return false;
        }
        next = static_cast<uint32_t>(std::min(timeout - idle, timeout - stretch));
    }
    try {
        NETsocketDispatcher::instance().setTimer(this, std::max<uint32_t>(next, 1));
        m.TimerArmed = true;
    } catch (...) {
    }
    return true;
}

void LLPconnection::onReadable() {
    COLlocker locker(lock());
    if (pMember->SocketPaused || pMember->OutputPaused || pMember->Closing) {
        return; // the bytes wait in the socket
    }
    // On the stack, not with the connection: an idle connection holds no read area.
    unsigned char area[ReadSize];
    uint32_t count;
    try {
        count = read(area, ReadSize);
    } catch (...) {
        reportReadFailure();
        return;
    }
    if (count == 0 && isCloseReceived()) {
        // The peer's end: what it completed goes on, what it left unfinished never will.
        dropFrameAtEnd();
        return;
    }
    takeBytes(area, count);
}

void LLPconnection::takeBytes(const unsigned char* bytes, uint32_t count) {
    COLlocker locker(lock());
    Member& m = *pMember;
    if (m.Closing) {
        return;
    }
    if (count > 0) {
        m.LastByte = std::chrono::steady_clock::now();
    }
    while (m.Budget) {
        LLPconnection* largest = nullptr;
        const LLPframeBudget::EReserve reserved = m.Budget->reserve(*this, count, largest);
        if (reserved == LLPframeBudget::Reserved) {
            break;
        }
        if (reserved == LLPframeBudget::Refused) {
            // Its own frame is the largest: this connection is the one that goes.
            giveBackFrame();
            return;
        }
        {
            // Another connection's lock is never taken inside this one's.
            COLtempUnlock unlocked(lock());
            largest->giveBackFrame();
            largest->releaseUsage();
        }
        if (m.Closing || !NETsocket::state().isConnected()) {
            return; // closed by another thread meanwhile
        }
    }
    const bool wasInFrame = m.Reader.inFrame();
    const uint64_t delivered = m.Delivered;
    try {
        m.Reader.take(bytes, count, m);
    } catch (...) {
        reportReadFailure();
    }
    if (m.Reader.inFrame() && (!wasInFrame || m.Delivered != delivered)) {
        m.FrameStart = m.RateStart = m.LastByte;
        m.RateStartBytes = 0;
    }
    settleShare();
    noteFrameByte();
    pauseSocketWhenFull();
}

void LLPconnection::reportReadFailure() {
    dropFrame();
    try {
        try {
            throw;
        } catch (const COLerror& error) {
            COLstring text("Exception while processing LLP message: ");
            text += error.Description();
            onIgnoredData(text.c_str());
        } catch (...) {
            onIgnoredData("Unhandled Exception while processing LLP message.");
        }
    } catch (...) {
    }
}

void LLPconnection::onSocketClosed() {
    {
        COLlocker locker(lock());
        pMember->Unsent = 0;
        dropFrameAtEnd();
        pMember->TimerArmed = false;
    }
    NETconnection::onSocketClosed();
}

void LLPconnection::dropFrameAtEnd() {
    const uint32_t collected = pMember->Reader.collected();
    const bool inProgress = dropFrame();
    if (inProgress && !pMember->Destroying && !pMember->Closing) {
        const std::string text = "An incomplete LLP message was dropped because the connection closed (" +
                                 std::to_string(collected) + " bytes received).";
        try {
            onIgnoredData(text.c_str());
        } catch (...) {
        }
    }
}

void LLPconnection::createSocket() {
    {
        COLlocker locker(lock());
        resetReads();
    }
    NETconnection::createSocket();
}

void LLPconnection::attachSocket(uint32_t handle) {
    {
        COLlocker locker(lock());
        resetReads();
    }
    NETconnection::attachSocket(handle);
}

void LLPconnection::resetReads() {
    Member& m = *pMember;
    m.Unsent = 0;
    dropFrame();
    m.Paused = m.SocketPaused = m.OutputPaused = m.Closing = m.TimerArmed = false;
}
