// NETconnection.cpp - a TCP connection on the network thread; writing to it queues bytes to send.
#include "NETconnection.h"

#include "COLerror.h"
#include "COLfifoBuffer.h"
#include "COLfifoBufferRead.h"
#include "COLfifoBufferWrite.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "COLtempUnlock.h"
#include "NETcontentSource.h"
#include "NETexception.h"
#include "NETfunctions.h"
#include "NETioMode.h"
#include "NETlistener.h"
#include "NETsocketDispatcher.h"
#include "NETsocketState.h"
#include "NETtlsClient.h"

#include "PLTerror.h"
#include "PLTsocket.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace {

/// The write buffer's start size: a buffer grown past it is given back once it has been sent.
constexpr uint32_t FifoSize = 4096;
/// One TLS record with room for its framing.
constexpr uint32_t EncryptedReadSize = 16 * 1024 + 512;
/// The most decrypted bytes a connection holds for a handler that does not read them.
constexpr uint32_t MaxPendingInput = 1u << 20;

/// Keeps the socket in use for a scope: a connection that closes and releases itself meanwhile
/// is deleted only when the scope ends. The handlers called meanwhile (onDisconnect on this
/// thread) count as running. Declared before any lock of the socket in the scope.
class InUse {
public:
    explicit InUse(NETsocket& socket) : Socket(socket) {
        Socket.addUsage();
        Socket.enterHandler();
    }
    ~InUse() {
        Socket.leaveHandler();
        Socket.releaseUsage();
    }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

private:
    NETsocket& Socket;
};

NETioMode& ioMode() { return NETsocketDispatcher::instance().ioMode(); }

using Clock = std::chrono::steady_clock;

} // namespace

struct NETconnection::Member {
    explicit Member(NETlistener* owner) : Owner(owner), Accepted(owner != nullptr) {}

    std::atomic<uint32_t> Address{0xFFFFFFFF};
    std::atomic<uint16_t> Port{0};
    /// Under the lock.
    COLstring HostName;
    std::atomic<bool> CloseReceived{false};
    /// The bytes written and not yet sent; made when the first byte must wait (an idle
    /// connection holds none). Written under the lock; flushOutput takes the bytes out under it
    /// too.
    std::unique_ptr<COLfifoBuffer> WriteFifo;
    std::atomic<bool> LastReadFull{false};
    /// Changed under the lock (and set to null when the listener goes first).
    std::atomic<NETlistener*> Owner;
    const bool Accepted;
    std::atomic<uint32_t> MaxPendingOutput{DefaultMaxPendingOutput};
    std::atomic<uint32_t> CloseTimeout{DefaultCloseTimeout};
    /// More was written than the connection holds; the network thread ends the connection. Under
    /// the lock.
    bool OutputOverflow = false;
    /// Set once TLS has started; under the lock.
    std::unique_ptr<NETtlsClient> Tls;
    /// The registered socket, held: sends and own reads spare the look-up of its handle. Under
    /// the lock.
    PLTsocketReference Socket;
    /// What follows the written bytes; under the lock.
    std::unique_ptr<NETcontentSource> Source;
    /// The source's bytes pulled and not yet sent, and the most there have been.
    std::atomic<uint32_t> ContentHeld{0};
    std::atomic<uint32_t> PeakContentHeld{0};
    /// When the graceful close started and when a byte last left (sent by us, or taken by the
    /// peer from what the system holds); under the lock.
    Clock::time_point CloseStarted;
    Clock::time_point LastSent;
    /// What the system held unsent at the last look of the graceful close, and what was sent
    /// since; under the lock.
    uint32_t SystemUnsent = 0;
    uint64_t SentSinceLook = 0;
};

NETconnection::NETconnection() : pMember(new Member(nullptr)) {}

NETconnection::NETconnection(NETlistener* owner, uint32_t handle) : pMember(new Member(owner)) {
    attachSocket(handle);
    setState(NETsocketState::connected());
}

NETconnection::~NETconnection() {
    try {
        COLlocker locker(lock());
        state().disconnect(*this);
    } catch (...) {
        // The handle is out of the network thread's table whatever closing it did.
    }
    waitUntilUnused();
}

void NETconnection::connect(const COLstring& host, uint16_t port) {
    COLlocker locker(lock());
    state().connect(*this, host, port);
}

void NETconnection::disconnect() {
    InUse inUse(*this);
    COLlocker locker(lock());
    state().disconnect(*this);
}

void NETconnection::close() {
    InUse inUse(*this);
    COLlocker locker(lock());
    state().close(*this);
}

uint32_t NETconnection::write(const void* data, uint32_t count) {
    COLlocker locker(lock());
    Member& m = *pMember;
    COL_PRECONDITION_TEXT(!m.Source, "no content source");
    if (m.OutputOverflow) {
        return 0;
    }
    const uint32_t queued = m.WriteFifo ? m.WriteFifo->size() : 0;
    if (count > m.MaxPendingOutput || queued > m.MaxPendingOutput - count) {
        // A peer that stops reading must not make the queue grow without end.
        NETsocketDispatcher::instance().requestWrite(this);
        m.OutputOverflow = true;
        return 0;
    }
    if (count == 0) {
        return 0;
    }
    uint32_t sent = 0;
    if (queued == 0) {
        NETsocketDispatcher& dispatcher = NETsocketDispatcher::instance();
        // The network thread's own writes go out together once its handler is done: a command
        // written in pieces still leaves in one send.
        if (state().isConnected() && !m.Tls && !dispatcher.isNetworkThread()) {
            sent = sendNow(data, count);
            if (sent == count) {
                return count;
            }
            // The socket reports when it has room for the rest.
        } else {
            // Asked before anything is queued: a failure leaves nothing behind to be sent twice.
            dispatcher.requestWrite(this);
        }
    }
    COLfifoBufferWrite request(writeBuffer(), count - sent);
    std::memcpy(request.data(), static_cast<const unsigned char*>(data) + sent, count - sent);
    request.setAmountWritten(count - sent);
    return count;
}

void NETconnection::setContentSource(std::unique_ptr<NETcontentSource> source) {
    COLlocker locker(lock());
    Member& m = *pMember;
    COL_PRECONDITION_TEXT(!m.Source, "no content source");
    if (!source) {
        return;
    }
    NETsocketDispatcher::instance().requestWrite(this);
    m.Source = std::move(source);
}

uint32_t NETconnection::contentBytesHeld() const { return pMember->ContentHeld; }

uint32_t NETconnection::peakContentBytesHeld() const { return pMember->PeakContentHeld; }

uint32_t NETconnection::sendNow(const void* data, uint32_t count) {
    const int sent = PLTsendReferenced(pMember->Socket, data, count);
    if (sent > 0) {
        pMember->LastSent = Clock::now();
        pMember->SentSinceLook += static_cast<uint32_t>(sent);
    }
    if (sent >= 0) {
        return static_cast<uint32_t>(sent);
    }
    if (!NETisSendShortage(NETlastError())) {
        NETsocketDispatcher::instance().requestWrite(this);
    }
    return 0;
}

uint32_t NETconnection::read(void* buffer, uint32_t size) {
    COLlocker locker(lock());
    return ioMode().read(*this, buffer, size);
}

bool NETconnection::isConnected() {
    COLlocker locker(lock());
    return state().isConnected();
}

bool NETconnection::hasPendingOutput() {
    COLlocker locker(lock());
    Member& m = *pMember;
    return queuedBytes() != 0 || (m.Tls && m.Tls->output().size() != 0) || m.Source;
}

void NETconnection::startTls() {
    COLlocker locker(lock());
    Member& m = *pMember;
    if (!state().isConnected()) {
        throw NETexception(this, COLstring("Not connected: TLS cannot start"), COL_ERROR_GENERAL);
    }
    if (m.Tls) {
        throw NETexception(this, COLstring("TLS has started already"), COL_ERROR_GENERAL);
    }
    m.Tls.reset(new NETtlsClient(m.HostName));
    // The handshake's first message waits in the session's output.
    NETsocketDispatcher::instance().requestWrite(this);
}

bool NETconnection::isEncrypted() {
    COLlocker locker(lock());
    return pMember->Tls && pMember->Tls->isEstablished();
}

uint32_t NETconnection::receive(void* buffer, uint32_t size) {
    Member& m = *pMember;
    if (!m.Tls || !state().isConnected()) {
        return state().read(*this, buffer, size);
    }
    COLfifoBuffer& input = m.Tls->input();
    uint32_t taken = 0;
    while (taken < size && input.size() != 0) {
        COLfifoBufferRead request(input, size - taken);
        std::memcpy(static_cast<unsigned char*>(buffer) + taken, request.data(), request.size());
        request.setAmountRead(request.size());
        taken += request.size();
    }
    return taken;
}

void NETconnection::receiveEncrypted() {
    Member& m = *pMember;
    if (m.Tls->input().size() > MaxPendingInput) {
        throw NETexception(this, NETexception::Read, PLT_WSAENOBUFS);
    }
    // One receive per notification: the socket reports again while bytes are left.
    unsigned char encrypted[EncryptedReadSize];
    const uint32_t got = state().read(*this, encrypted, sizeof encrypted);
    if (got != 0) {
        try {
            m.Tls->receive(encrypted, got);
        } catch (...) {
            // The alert that tells the peer why goes out before the connection is closed.
            try {
                flushOutput();
            } catch (...) {
            }
            throw;
        }
        // The handshake's answers, and once it is done what was written while it ran.
        flushOutput();
    }
    // A handler may close the connection, or start it anew, in any of these calls.
    while (m.Tls && state().isConnected()) {
        const uint32_t waiting = m.Tls->input().size();
        if (waiting == 0) {
            return;
        }
        state().fdRead(*this);
        if (m.Tls && m.Tls->input().size() == waiting) {
            return; // the handler takes no more now; the rest waits for the next arrival
        }
    }
}

uint32_t NETconnection::maxPendingOutput() const { return pMember->MaxPendingOutput; }

void NETconnection::setMaxPendingOutput(uint32_t bytes) { pMember->MaxPendingOutput = bytes; }

uint32_t NETconnection::closeTimeout() const { return pMember->CloseTimeout; }

void NETconnection::setCloseTimeout(uint32_t milliseconds) { pMember->CloseTimeout = milliseconds; }

uint32_t NETconnection::address() const { return pMember->Address; }

uint16_t NETconnection::port() const { return pMember->Port; }

COLstring NETconnection::hostName() {
    COLlocker locker(lock());
    return pMember->HostName;
}

NETlistener* NETconnection::owner() { return pMember->Owner; }

bool NETconnection::isCloseReceived() const { return pMember->CloseReceived; }

bool NETconnection::isLastReadFull() const { return pMember->LastReadFull; }

uint32_t NETconnection::queuedBytes() {
    COLlocker locker(lock());
    return pMember->WriteFifo ? pMember->WriteFifo->size() : 0;
}

uint32_t NETconnection::writeBufferCapacity() {
    COLlocker locker(lock());
    return pMember->WriteFifo ? pMember->WriteFifo->capacity() : 0;
}

COLfifoBuffer& NETconnection::writeBuffer() {
    Member& m = *pMember;
    if (!m.WriteFifo) {
        m.WriteFifo.reset(new COLfifoBuffer(FifoSize));
    }
    return *m.WriteFifo;
}

void NETconnection::giveBackWriteBuffer() {
    Member& m = *pMember;
    if (m.WriteFifo && m.WriteFifo->size() == 0 && m.WriteFifo->capacity() > FifoSize) {
        // One large write must not hold its memory for the connection's whole life.
        m.WriteFifo.reset();
    }
}

void NETconnection::setAddress(uint32_t address) { pMember->Address = address; }

void NETconnection::setPort(uint16_t port) { pMember->Port = port; }

void NETconnection::setHostName(const COLstring& host) {
    COLlocker locker(lock());
    pMember->HostName = host;
}

void NETconnection::setCloseReceived(bool received) { pMember->CloseReceived = received; }

void NETconnection::setLastReadFull(bool full) { pMember->LastReadFull = full; }

void NETconnection::onResolveStart() {}

void NETconnection::onResolved(uint32_t) {}

void NETconnection::onConnect() {}

void NETconnection::onReadable() {}

void NETconnection::description(COLostream& stream) {
    COLlocker locker(lock());
    Member& m = *pMember;
    if (m.Accepted) {
        stream << "Connection from " << NETaddressToString(m.Address);
    } else {
        stream << "Client connection to " << m.HostName << " on port " << unsigned(m.Port);
    }
    stream << newline;
}

void NETconnection::onSocketClosed() {
    COLlocker locker(lock());
    NETsocket::onSocketClosed();
    // Read under the lock that a listener going first takes to forget itself; the listener then
    // waits for this call before it goes.
    NETlistener* owner = pMember->Owner;
    if (!owner) {
        return;
    }
    owner->beginClosedCall();
    struct End {
        NETlistener* Owner;
        ~End() { Owner->endClosedCall(); }
    } end{owner};
    // The listener's lock comes first: it holds it while it builds and releases connections.
    COLtempUnlock unlocked(lock());
    owner->onConnectionClosed(this);
}

void NETconnection::queueException(const NETexception& error) {
    InUse inUse(*this);
    COLlocker locker(lock());
    pushException(error);
    try {
        ioMode().notifyException(*this);
    } catch (...) {
        // The report's own failure has nowhere to go; the connection still closes.
    }
    state().disconnect(*this);
}

void NETconnection::registerSocket() {
    COLlocker locker(lock());
    NETsocketDispatcher::instance().registerConnection(this);
    pMember->Socket = PLTreferenceSocket(handle());
}

void NETconnection::closeSocket() {
    COLlocker locker(lock());
    // Nothing more of it can leave: its file or whatever it holds goes now.
    pMember->Source.reset();
    pMember->ContentHeld = 0;
    // Dropped first: the descriptor is closed once no reference holds it.
    pMember->Socket.reset();
    NETsocketDispatcher::instance().unregisterSocket(this);
}

std::shared_ptr<PLTsocketRecord> NETconnection::socketReference() {
    COLlocker locker(lock());
    if (!state().isConnected() || pMember->Tls) {
        return nullptr;
    }
    return pMember->Socket;
}

void NETconnection::attachSocket(uint32_t handle) {
    COLlocker locker(lock());
    NETsocket::attachSocket(handle);
    resetStream();
}

void NETconnection::createSocket() {
    COLlocker locker(lock());
    NETsocket::createSocket();
    resetStream();
}

void NETconnection::resetStream() {
    Member& m = *pMember;
    m.CloseReceived = false;
    m.LastReadFull = false;
    m.OutputOverflow = false;
    m.WriteFifo.reset();
    m.Source.reset();
    m.ContentHeld = 0;
    m.Tls.reset();
}

void NETconnection::fdRead() {
    COLlocker locker(lock());
    if (pMember->Tls && state().isConnected()) {
        receiveEncrypted();
        return;
    }
    state().fdRead(*this);
}

bool NETconnection::owesAnswers() { return false; }

bool NETconnection::keepAlive(uint32_t idleSeconds, uint32_t intervalSeconds, uint32_t probes,
                              uint32_t userTimeoutMilliseconds) {
    COLlocker locker(lock());
    return state().isConnected() &&
           PLTkeepAlive(handle(), idleSeconds, intervalSeconds, probes, userTimeoutMilliseconds) == 0;
}

void NETconnection::fdConnect() { state().fdConnect(*this); }

void NETconnection::fdClose() { state().fdClose(*this); }

void NETconnection::flushOutput() {
    COLlocker locker(lock());
    Member& m = *pMember;
    if (!state().isConnected()) {
        return;
    }
    if (m.OutputOverflow) {
        throw NETexception(this, NETexception::Write, PLT_WSAENOBUFS);
    }
    uint32_t sentThisTurn = 0;
    for (;;) {
        pullContent();
        if (m.Tls && m.Tls->isEstablished()) {
            // Encrypted only now, so that what was written during the handshake waits for its end.
            while (queuedBytes() != 0) {
                COLfifoBufferRead request(*m.WriteFifo, m.WriteFifo->size());
                m.Tls->send(request.data(), request.size());
                request.setAmountRead(request.size());
            }
        }
        COLfifoBuffer* wire = m.Tls ? &m.Tls->output() : m.WriteFifo.get();
        const uint32_t offered = wire ? wire->size() : 0;
        uint32_t sent = 0;
        if (offered != 0) {
            COLfifoBufferRead request(*wire, offered);
            sent = state().netWrite(*this, request.data(), request.size());
            request.setAmountRead(sent);
        }
        if (sent != 0) {
            m.LastSent = Clock::now();
            m.SentSinceLook += sent;
            // The source's bytes are the last queued: what is left unsent holds the rest of them.
            m.ContentHeld = std::min<uint32_t>(m.ContentHeld, unsentBytes());
        }
        sentThisTurn += sent;
        // The socket reports when it has room again after a send it did not take whole.
        if (!m.Source || sent == 0 || sent < offered) {
            break;
        }
        if (sentThisTurn >= MaxContentPerTurn) {
            NETsocketDispatcher::instance().requestWrite(this);
            break;
        }
    }
    giveBackWriteBuffer();
    if (!hasPendingOutput()) {
        state().finishShutdown(*this);
    }
}

void NETconnection::pullContent() {
    Member& m = *pMember;
    while (m.Source) {
        const uint32_t unsent = unsentBytes();
        if (unsent >= ContentPieceSize) {
            return;
        }
        const uint32_t room = ContentPieceSize - unsent;
        COLfifoBufferWrite request(writeBuffer(), room);
        const uint32_t got = m.Source->pull(request.data(), room);
        if (got == 0) {
            m.Source.reset();
            return;
        }
        request.setAmountWritten(std::min(got, room));
        const uint32_t held = m.ContentHeld + std::min(got, room);
        m.ContentHeld = held;
        if (held > m.PeakContentHeld) {
            m.PeakContentHeld = held;
        }
    }
}

uint32_t NETconnection::unsentBytes() {
    Member& m = *pMember;
    return queuedBytes() + (m.Tls ? m.Tls->output().size() : 0);
}

void NETconnection::startClosing() {
    Member& m = *pMember;
    m.CloseStarted = Clock::now();
    const int unsent = PLTunsentBytes(handle());
    m.SystemUnsent = unsent > 0 ? static_cast<uint32_t>(unsent) : 0;
    m.SentSinceLook = 0;
}

uint32_t NETconnection::closeTimeLeft() {
    Member& m = *pMember;
    // The system holds up to megabytes for a peer: one that takes them slowly is still reading.
    const int unsent = PLTunsentBytes(handle());
    if (unsent >= 0) {
        if (static_cast<uint32_t>(unsent) < m.SystemUnsent + m.SentSinceLook) {
            m.LastSent = Clock::now();
        }
        m.SystemUnsent = static_cast<uint32_t>(unsent);
        m.SentSinceLook = 0;
    }
    const Clock::time_point from = std::max(m.CloseStarted, m.LastSent);
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
    const uint32_t timeout = m.CloseTimeout;
    return passed >= timeout ? 0 : timeout - static_cast<uint32_t>(passed);
}

void NETconnection::netConnect() { state().netConnect(*this); }

void NETconnection::netShutdown() { state().shutdown(*this); }

void NETconnection::onResolve(uint32_t address) { state().onResolve(*this, address); }

void NETconnection::onTimer() {
    COLlocker locker(lock());
    state().closeTimedOut(*this);
}

void NETconnection::forgetOwner() {
    COLlocker locker(lock());
    pMember->Owner = nullptr;
    try {
        state().disconnect(*this);
    } catch (...) {
        // Closed in any case.
    }
}
