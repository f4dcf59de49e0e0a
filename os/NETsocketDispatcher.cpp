// NETsocketDispatcher.cpp - the network thread: it owns every socket's notifications and requests.
//
// Starting and stopping. The socket count, and whether the thread is running its loop, change
// under the dispatcher's lock; starting the thread, and every change of the count, also hold the
// start lock, so a socket object counted while the thread starts waits until it runs. The thread
// leaves its loop on a quit message only when, under the lock, it finds no socket object: a stop
// that a new socket object overtook leaves it running, and a start never meets a thread that is
// about to end without waiting for that end. Handlers never take the start lock while a start
// waits on them, since a start waits only for a thread that has left its loop, or for a new one.
#include "NETsocketDispatcher.h"

#include "COLcriticalSection.h"
#include "COLlocker.h"
#include "COLlookupList.h"
#include "COLsimpleBuffer.h"
#include "COLsingleton.h"
#include "COLstring.h"
#include "MTdispatcher.h"
#include "MTevent.h"
#include "MTstickyEvent.h"
#include "NETexception.h"
#include "NETexceptionHandler.h"
#include "NETfunctions.h"
#include "NETioModeDirect.h"
#include "NETsocket.h"
#include "NETsocketState.h"

#include "PLThost.h"
#include "PLTsocket.h"
#include "PLTwindow.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace {

/// Handles come from a counter and spread well as they are.
struct NEThandleHash {
    static uint32_t defaultHash(const uint32_t& handle) { return handle; }
};

constexpr uint32_t WindowCloseMessage = 0x10;
constexpr uint32_t ConnectionEvents = PLT_FD_READ | PLT_FD_WRITE | PLT_FD_CONNECT | PLT_FD_CLOSE;
constexpr uint32_t StopWait = 1500;
constexpr uint32_t LookupBufferSize = 1024;

/// Holds a usage reference taken by the caller and drops it at the end of the scope; meanwhile
/// the network thread counts as running a handler of the socket.
class UsageReference {
public:
    explicit UsageReference(NETsocket* socket) : Socket(socket) { Socket->enterHandler(); }
    ~UsageReference() {
        Socket->leaveHandler();
        Socket->releaseUsage();
    }
    UsageReference(const UsageReference&) = delete;
    UsageReference& operator=(const UsageReference&) = delete;

private:
    NETsocket* Socket;
};

/// Called in a catch block: hands what was thrown, as a NETexception, to handleException. Nothing
/// leaves it, so nothing a socket does can end the network thread's loop.
void routeCurrentException(NETsocket* socket) noexcept {
    try {
        try {
            throw;
        } catch (NETexception& exception) {
            NETsocketDispatcher::handleException(exception);
        } catch (COLerror& error) {
            NETexception exception(socket, COLstring(error.Description()), error.Code());
            NETsocketDispatcher::handleException(exception);
        } catch (...) {
            NETexception exception(socket, COLstring("Unhandled exception"), COL_ERROR_GENERAL);
            NETsocketDispatcher::handleException(exception);
        }
    } catch (...) {
        // The socket or the handler failed in turn while being told: nothing is left to tell.
    }
}

/// Runs the work on the socket registered under the handle, with a usage reference on it and its
/// lock held; what the work throws goes to the socket's error handling. False when no socket is
/// registered under the handle.
template <class Table, class Work>
bool withRegisteredSocket(COLcriticalSection& tableLock, Table& sockets, uint32_t handle, Work work) {
    NETsocket* socket;
    {
        // The usage reference is taken under the lock that unregistering takes: a socket found
        // here cannot be destroyed before the work is done with it.
        COLlocker locker(tableLock);
        auto* entry = sockets.findItem(handle);
        if (!entry) {
            return false;
        }
        socket = entry->Value;
        socket->addUsage();
    }
    UsageReference usage(socket);
    // Left before the usage reference goes: the object may be destroyed as soon as that happens.
    COLlocker locker(socket->lock());
    if (socket->handle() != handle) {
        return true; // closed (or given another handle) since it was found
    }
    try {
        work(socket);
    } catch (...) {
        routeCurrentException(socket);
    }
    return true;
}

} // namespace

// A window of the network thread that hands its messages to one of the dispatcher's handlers.
class NETsocketDispatcher::Window : public MTdispatcher {
public:
    using Handler = uint32_t (NETsocketDispatcher::*)(uint32_t, uint32_t, uint32_t);
    Window(NETsocketDispatcher& owner, Handler handler) : Owner(owner), OnMessage(handler) {}
    uint32_t onMessage(uint32_t message, uint32_t word1, uint32_t word2) override {
        return (Owner.*OnMessage)(message, word1, word2);
    }

private:
    NETsocketDispatcher& Owner;
    Handler OnMessage;
};

/// One look-up in progress: it keeps its socket in use until it is freed.
struct NETsocketDispatcher::LookupRequest {
    explicit LookupRequest(NETsocket* socket)
        : Buffer(LookupBufferSize), Socket(socket), Handle(socket->handle()) {
        Socket->addUsage();
    }
    ~LookupRequest() { Socket->releaseUsage(); }
    LookupRequest(const LookupRequest&) = delete;
    LookupRequest& operator=(const LookupRequest&) = delete;

    /// Where the host entry is written.
    COLsimpleBuffer Buffer;
    NETsocket* Socket;
    /// The socket's handle when the look-up began: the answer is for that connection attempt.
    uint32_t Handle;
    uint32_t Task = 0;
};

struct NETsocketDispatcher::Member {
    explicit Member(NETsocketDispatcher& owner)
        : Resolver(owner, &NETsocketDispatcher::onResolverMessage),
          Connections(owner, &NETsocketDispatcher::onConnectionMessage),
          Listeners(owner, &NETsocketDispatcher::onListenerMessage) {}

    Window Resolver;
    /// Look-ups in progress by task handle; owns the requests. Under Lock.
    COLlookupList<uint32_t, LookupRequest*, NEThandleHash> PendingLookups;
    Window Connections;
    Window Listeners;
    /// Live socket objects. Under Lock (and StartLock for changes).
    uint32_t SocketCount = 0;
    COLcriticalSection Lock;
    /// Signalled while the thread runs its loop.
    MTstickyEvent Started;
    /// Signalled once the thread has finished.
    MTstickyEvent Stopped;
    /// Which object owns which handle. Under Lock.
    COLlookupList<uint32_t, NETsocket*, NEThandleHash> Sockets;
    std::atomic<NETexceptionHandler*> Handler{nullptr};
    std::unique_ptr<NETioMode> IoMode{new NETioModeDirect};

    /// Held while the thread starts and while the count changes.
    COLcriticalSection StartLock;
    /// The thread runs its loop and will see the next change of the count. Under Lock.
    bool Running = false;
    /// The dispatcher is being destroyed: the loop ends on the next quit message. Under Lock.
    bool Exiting = false;
    /// Signalled by the thread once it runs its loop or has failed to start.
    MTevent StartupDone;
    /// Why the thread could not start; read by start once StartupDone is signalled.
    std::unique_ptr<COLerror> StartupError;
    /// The running thread's id; 0 while none runs.
    std::atomic<uint32_t> ThreadId{0};
};

NETsocketDispatcher& NETsocketDispatcher::instance() { return COLsingleton<NETsocketDispatcher>::instance(); }

NETsocketDispatcher::NETsocketDispatcher() : pMember(new Member(*this)) {}

NETsocketDispatcher::~NETsocketDispatcher() {
    Member& m = *pMember;
    {
        COLlocker locker(m.Lock);
        m.Exiting = true;
    }
    if (isNetworkThread()) {
        // Destroyed by its own thread (an exit from a handler): the loop cannot be waited for, and
        // what it still uses must outlive it.
        pMember.release();
        return;
    }
    try {
        if (!wait(0)) {
            stop();
            wait(MTthread::Infinite);
        }
    } catch (...) {
        // A wait that cannot be made: the thread's end cannot be known; its data must outlive it.
        pMember.release();
        return;
    }
    freeLookups();
}

void NETsocketDispatcher::addSocket() {
    Member& m = *pMember;
    COLlocker starting(m.StartLock);
    bool mustStart;
    {
        COLlocker locker(m.Lock);
        ++m.SocketCount;
        mustStart = !m.Running;
    }
    if (!mustStart) {
        return;
    }
    try {
        start();
    } catch (...) {
        COLlocker locker(m.Lock);
        --m.SocketCount;
        throw;
    }
}

void NETsocketDispatcher::removeSocket() {
    Member& m = *pMember;
    bool last;
    {
        COLlocker starting(m.StartLock);
        COLlocker locker(m.Lock);
        if (m.SocketCount == 0) {
            return;
        }
        last = --m.SocketCount == 0;
    }
    if (last) {
        stop();
    }
}

void NETsocketDispatcher::start() {
    Member& m = *pMember;
    {
        COLlocker locker(m.Lock);
        if (m.Running) {
            throw COLerror("Thread is ALREADY started!", __LINE__, __FILE__, COL_ERROR_RESOURCE);
        }
    }
    m.IoMode->create();
    // A run that is still ending (stopped from its own thread, or slower than stop waits) must be
    // over before the next one begins.
    wait(MTthread::Infinite);
    m.StartupError.reset();
    MTthreadImpl::start();
    m.StartupDone.wait();
    if (m.StartupError) {
        wait(MTthread::Infinite);
        COLerror error(*m.StartupError);
        m.StartupError.reset();
        throw error;
    }
}

void NETsocketDispatcher::stop() {
    Member& m = *pMember;
    if (!m.ThreadId) {
        return; // no run to end
    }
    try {
        m.IoMode->destroy();
    } catch (...) {
        // The thread ends all the same.
    }
    try {
        m.Connections.postQuitMessage(0);
    } catch (...) {
        // The queue stayed full: the thread is busy, and the next stop asks again.
    }
    if (isNetworkThread()) {
        // The loop ends once this handler has returned; waiting for it here would never end.
        return;
    }
    try {
        m.Stopped.wait(StopWait);
    } catch (...) {
        // Nothing to wait with: the next start waits for the end anyway.
    }
}

void NETsocketDispatcher::run() {
    Member& m = *pMember;
    m.ThreadId = threadId();
    bool socketLayer = false;
    try {
        NETstartup();
        socketLayer = true;
        m.Connections.create();
        m.Listeners.create();
        m.Resolver.create();
    } catch (COLerror& error) {
        m.StartupError.reset(new COLerror(error));
    } catch (...) {
        m.StartupError.reset(new COLerror("unknown error, thread exiting", COL_ERROR_RESOURCE));
    }

    // Whatever ends the run (a quit with no socket object, or an error of the loop itself), the
    // windows and the socket layer go and the run is reported as over.
    struct Ending {
        NETsocketDispatcher& Owner;
        bool SocketLayer;
        ~Ending() {
            Member& m = *Owner.pMember;
            {
                COLlocker locker(m.Lock);
                m.Running = false;
            }
            for (MTdispatcher* window :
                 {static_cast<MTdispatcher*>(&m.Connections), static_cast<MTdispatcher*>(&m.Listeners),
                  static_cast<MTdispatcher*>(&m.Resolver)}) {
                if (window->handle()) {
                    try {
                        window->destroy();
                    } catch (...) {
                        // It is gone in any case.
                    }
                }
            }
            // Look-ups whose ends can no longer come hold their sockets in use: let go of them.
            Owner.freeLookups();
            if (SocketLayer) {
                NETcleanup();
            }
            try {
                m.Started.reset();
                m.Stopped.signal();
            } catch (...) {
                // Events that fail leave nothing else to do.
            }
            m.ThreadId = 0;
        }
    } ending{*this, socketLayer};

    if (m.StartupError) {
        m.StartupDone.signal();
        return;
    }
    {
        COLlocker locker(m.Lock);
        m.Running = true;
    }
    m.Stopped.reset();
    m.Started.signal();
    m.StartupDone.signal();
    for (;;) {
        MTdispatcher::runMessageLoop();
        COLlocker locker(m.Lock);
        if (m.SocketCount == 0 || m.Exiting) {
            m.Running = false;
            return;
        }
    }
}

bool NETsocketDispatcher::isNetworkThread() const { return pMember->ThreadId == threadId(); }

void NETsocketDispatcher::registerSocket(NETsocket* socket, uint32_t window, uint32_t events) {
    Member& m = *pMember;
    const uint32_t handle = socket->handle();
    {
        COLlocker locker(m.Lock);
        if (!m.Sockets.findItem(handle)) {
            m.Sockets.addItem(handle, socket);
        }
    }
    if (PLTasyncSelect(handle, window, SocketNotification, events) != 0) {
        throw NETexception(socket, NETexception::Select, NETlastError());
    }
}

void NETsocketDispatcher::registerConnection(NETsocket* socket) {
    registerSocket(socket, pMember->Connections.handle(), ConnectionEvents);
}

void NETsocketDispatcher::registerListener(NETsocket* socket) {
    registerSocket(socket, pMember->Listeners.handle(), PLT_FD_ACCEPT);
}

void NETsocketDispatcher::unregisterSocket(NETsocket* socket) {
    Member& m = *pMember;
    bool failed = false;
    uint32_t error = 0;
    {
        COLlocker locker(m.Lock);
        const uint32_t handle = socket->handle();
        auto* entry = m.Sockets.findItem(handle);
        if (!entry || entry->Value != socket) {
            return;
        }
        failed = PLTcloseSocket(handle) != 0;
        error = NETlastError();
        m.Sockets.removeItem(handle);
        socket->clearHandle();
    }
    // Built outside the lock: describing the socket may take the socket's lock.
    if (failed) {
        throw NETexception(socket, NETexception::Close, error);
    }
}

NETsocket* NETsocketDispatcher::findSocket(uint32_t handle) {
    Member& m = *pMember;
    COLlocker locker(m.Lock);
    auto* entry = m.Sockets.findItem(handle);
    return entry ? entry->Value : nullptr;
}

void NETsocketDispatcher::requestConnect(NETsocket* socket) {
    pMember->Connections.postMessage(ConnectRequest, socket->handle(), 0);
}

void NETsocketDispatcher::requestWrite(NETsocket* socket) {
    pMember->Connections.postMessage(WriteRequest, socket->handle(), 0);
}

void NETsocketDispatcher::requestShutdown(NETsocket* socket) {
    pMember->Connections.postMessage(ShutdownRequest, socket->handle(), 0);
}

void NETsocketDispatcher::requestListen(NETsocket* socket) {
    pMember->Listeners.postMessage(ListenRequest, socket->handle(), 0);
}

void NETsocketDispatcher::setTimer(NETsocket* socket, uint32_t milliseconds) {
    Member& m = *pMember;
    // Listening sockets report to their own window, and their timers come there too.
    MTdispatcher& window = socket->state().isListening() ? m.Listeners : m.Connections;
    if (!PLTsetTimer(window.handle(), socket->handle(), milliseconds)) {
        throw NETexception(socket, NETexception::Select, NETlastError());
    }
}

void NETsocketDispatcher::pauseListener(NETsocket* socket) {
    if (PLTasyncSelect(socket->handle(), pMember->Listeners.handle(), SocketNotification, 0) != 0) {
        throw NETexception(socket, NETexception::Select, NETlastError());
    }
}

void NETsocketDispatcher::resolveHost(NETsocket* socket, const COLstring& hostName) {
    Member& m = *pMember;
    std::unique_ptr<LookupRequest> request(new LookupRequest(socket));
    uint32_t error;
    {
        // Entered under the lock that the resolver window takes to find it: the end of the look-up
        // cannot be handled before the request is in the table, whatever thread asks.
        COLlocker locker(m.Lock);
        const uint32_t task = PLTasyncGetHostByName(m.Resolver.handle(), LookupDone, hostName.c_str(),
                                                    request->Buffer.data(), request->Buffer.size());
        if (task) {
            request->Task = task;
            m.PendingLookups.addItem(task, request.release());
            return;
        }
        error = NETlastError();
    }
    request.reset();
    throw NETexception(socket, NETexception::NameLookup, error);
}

NETioMode& NETsocketDispatcher::ioMode() { return *pMember->IoMode; }

void NETsocketDispatcher::setExceptionHandler(NETexceptionHandler* handler) { pMember->Handler = handler; }

void NETsocketDispatcher::handleException(NETexception& exception) {
    if (NETsocket* socket = exception.socket()) {
        socket->queueException(exception);
        return;
    }
    if (NETexceptionHandler* handler = instance().pMember->Handler.load()) {
        handler->onException(exception);
    }
}

COLcriticalSection& NETsocketDispatcher::lock() { return pMember->Lock; }

void NETsocketDispatcher::freeLookups() {
    Member& m = *pMember;
    std::vector<LookupRequest*> requests;
    {
        COLlocker locker(m.Lock);
        for (auto* entry = m.PendingLookups.first(); entry; entry = m.PendingLookups.next(entry)) {
            requests.push_back(entry->Value);
        }
        m.PendingLookups.clear();
    }
    for (LookupRequest* request : requests) {
        // After the cancel the look-up never writes into the request's buffer.
        PLTcancelAsyncRequest(request->Task);
        delete request;
    }
}

uint32_t NETsocketDispatcher::onConnectionMessage(uint32_t message, uint32_t word1, uint32_t word2) {
    Member& m = *pMember;
    const bool found = withRegisteredSocket(m.Lock, m.Sockets, word1, [&](NETsocket* socket) {
        switch (message) {
        case SocketNotification: {
            const uint32_t event = PLTselectEvent(word2);
            const uint32_t error = PLTselectError(word2);
            if (error) {
                NETexception exception(socket, event, error);
                socket->queueException(exception);
                break;
            }
            switch (event) {
            case PLT_FD_READ:
                socket->fdRead();
                break;
            case PLT_FD_WRITE:
                socket->flushOutput();
                break;
            case PLT_FD_CONNECT:
                socket->fdConnect();
                break;
            case PLT_FD_CLOSE:
                socket->fdClose();
                break;
            default:
                break;
            }
            break;
        }
        case ConnectRequest:
            socket->netConnect();
            break;
        case WriteRequest:
            socket->flushOutput();
            break;
        case ShutdownRequest:
            socket->netShutdown();
            break;
        case PLT_WM_TIMER:
            socket->onTimer();
            break;
        default:
            break;
        }
    });
    if (!found && message == WindowCloseMessage) {
        m.Connections.postQuitMessage(0);
        return 0;
    }
    return 1;
}

uint32_t NETsocketDispatcher::onListenerMessage(uint32_t message, uint32_t word1, uint32_t word2) {
    Member& m = *pMember;
    const bool found = withRegisteredSocket(m.Lock, m.Sockets, word1, [&](NETsocket* socket) {
        if (message == SocketNotification) {
            const uint32_t error = PLTselectError(word2);
            if (error) {
                NETexception exception(socket, PLTselectEvent(word2), error);
                socket->queueException(exception);
            } else {
                socket->onAcceptable();
            }
        } else if (message == ListenRequest) {
            socket->netListen();
        } else if (message == PLT_WM_TIMER) {
            socket->onTimer();
        }
    });
    return found ? 1 : 0;
}

uint32_t NETsocketDispatcher::onResolverMessage(uint32_t message, uint32_t word1, uint32_t word2) {
    if (message != LookupDone) {
        return 0;
    }
    Member& m = *pMember;
    std::unique_ptr<LookupRequest> request;
    {
        COLlocker locker(m.Lock);
        auto* entry = m.PendingLookups.findItem(word1);
        if (!entry) {
            return 1;
        }
        request.reset(entry->Value);
        m.PendingLookups.removeItem(word1);
    }
    // The request, and with it the usage reference on its socket, goes at the end of this scope.
    NETsocket* socket = request->Socket;
    socket->addUsage();
    UsageReference usage(socket);
    COLlocker locker(socket->lock());
    if (socket->handle() != request->Handle) {
        return 1; // the attempt that asked has ended
    }
    try {
        const uint32_t error = PLTselectError(word2);
        if (error) {
            NETexception exception(socket, NETexception::NameLookup, error);
            socket->queueException(exception);
        } else {
            const auto* entry = reinterpret_cast<const PLThostEntry*>(request->Buffer.data());
            uint32_t address;
            std::memcpy(&address, entry->Addresses[0], sizeof address);
            socket->onResolve(address);
        }
    } catch (...) {
        routeCurrentException(socket);
    }
    return 1;
}
