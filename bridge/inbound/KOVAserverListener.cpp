// KOVAserverListener.cpp - one LLP server and the road of its messages.
#include "KOVAserverListener.h"

#include "AckEngineQsd.h"
#include "COLerror.h"
#include "COLkeyEqual.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAinboundWriter.h"
#include "KOVAlog.h"
#include "KOVAmessageThread.h"
#include "KOVArejection.h"
#include "KOVAroomChoice.h"
#include "KOVAserverConnection.h"
#include "KOVAserverListenerPrivate.h"
#include "KOVAsharedConstants.h"
#include "LLPframeBudget.h"
#include "LLPframeReader.h"
#include "NETexception.h"
#include "NETfunctions.h"
#include "NETsocketDispatcher.h"
#include "NETsocketState.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs one LLP server from its port to its answers. A start opens the port and waits for the
// network thread's callbacks to report the outcome through the listen state. Each message then
// goes to the writer, is answered with a rejection, or is left with its connection for want of a
// waiting place. At the connection limit a new peer gets in only if another connection can be
// closed for it. One timer serves both the long pauses and the delayed log entries about closed
// connections, and PauseTimerSet tells whether it is set.
const uint32_t UnexpectedFailureCode = 0x80000500;

void log(int32_t level, const COLstring& text) { KOVAlog::instance().write(level, text); }

} // namespace

KOVAserverListener::KOVAserverListener(Configuration& configuration, Server& server)
    : pMember(new KOVAserverListenerPrivate(configuration, server)) {
    if (const char* text = std::getenv(MaxConnectionsVariable)) {
        const unsigned long count = std::strtoul(text, nullptr, 10);
        // The variable can only lower the limit. Text that is no number gives 0 from strtoul and,
        // like a value of MaxConnections or more, leaves the limit as it was.
        if (count > 0 && count < MaxConnections) {
            pMember->ConnectionLimit = static_cast<uint32_t>(count);
        }
    }
}

KOVAserverListener::~KOVAserverListener() {
    // stop logs its errors instead of throwing them and may have ended early, so the connections
    // are disconnected once more before the wait for the last use of this object.
    stop();
    disconnectConnections();
    waitUntilUnused();
}

// Blocks until the port is open, has failed or the time-out is over. It must not be called on the
// network thread, which delivers the answer it waits for. Every failure inside the try is logged
// once at failureLevel and thrown on to the caller.
void KOVAserverListener::start(int32_t failureLevel) {
    const COLstring prefix = pMember->prefix();
    log(2, prefix + " starting.");
    pMember->StartFailedToListen = false;
    try {
        unsigned int configuredPort = 0;
        std::optional<AckEngineQsd::Detached> engine;
        {
            COLlocker lock(KOVAconfigurationLock());
            Server& server = pMember->server();
            if (auto* qsd = dynamic_cast<AckEngineQsd*>(&server.ackGeneration())) {
                // A detached engine is taken so that the library can be loaded after the
                // configuration lock is released.
                engine = qsd->detached();
            }
            configuredPort = server.port();
        }
        // Loaded without the lock, which every server, client and page takes.
        if (engine) {
            engine->loadLibrary(KOVAhl7EngineLibrary);
        }
        // A larger number would wrap into another port, which peers do not expect; 0 would
        // listen on a port of the system's choosing.
        if (configuredPort == 0 || configuredPort > 0xFFFF) {
            throw COLerror(COLstring("The port ") + std::to_string(configuredPort).c_str() +
                               " is not a TCP port.",
                           0x80000100);
        }
        // The check above makes this cast exact; without it 65537 would become port 1.
        const uint16_t port = static_cast<uint16_t>(configuredPort);
        // The writer runs before the port opens, because the first message may arrive as soon as
        // it does.
        pMember->writer().start();
        // Must come before listen: the answer to an earlier start would otherwise end the wait
        // below at once, and a reset after listen could wipe out an answer already given.
        pMember->resetListenState();
        // The start's own entry below reports a failed listen at failureLevel: once is enough.
        pMember->ListenFailureLevel = 2;
        // From here on a failure is the port's, which a later start may find free.
        pMember->StartFailedToListen = true;
        listen(port);
        // The socket layer answers on the network thread; a server that does not listen has
        // not started.
        COLstring error;
        uint32_t code = 0;
        const auto answer = pMember->waitForListenState(ListenTimeout, error, code);
        // The wait is over, so a later error of the listening socket has no start to report it and
        // is logged at level 1 again.
        pMember->ListenFailureLevel = 1;
        switch (answer) {
        case KOVAserverListenerPrivate::ListenDone:
            pMember->StartFailedToListen = false;
            break;
        case KOVAserverListenerPrivate::ListenFailed:
            throw COLerror(error, code);
        case KOVAserverListenerPrivate::ListenPending:
            // Without the close, a late answer could leave the port open although the caller was
            // told that the start failed.
            close();
            throw COLerror(COLstring("No answer to listening on port ") + std::to_string(port).c_str() + ".",
                           UnexpectedFailureCode);
        }
    } catch (const COLerror& error) {
        log(failureLevel, prefix + ": Error while starting:\n" + error.Description());
        throw COLerror(error);
    } catch (...) {
        log(failureLevel, prefix + ": Unhandled exception while starting.");
        throw;
    }
}

bool KOVAserverListener::failedToListen() { return pMember->StartFailedToListen; }

// Goes from the outside in: the port closes before the connections, so no new one takes the place
// of those being dropped, and the writer stops after both. Errors are logged, not thrown, so a
// caller cannot tell from the return that each step was carried out.
void KOVAserverListener::stop() {
    const COLstring prefix = pMember->prefix();
    log(2, prefix + " stopping.");
    try {
        pMember->stopMessageThreads();
        close();
        disconnectConnections();
        // The batch under way ends (its connections are closed: no reply goes out).
        pMember->writer().stop();
        // Messages that arrived while the threads were stopped.
        pMember->stopMessageThreads();
    } catch (const COLerror& error) {
        log(1, prefix + ": Error while stopping:\n" + error.Description());
    } catch (...) {
        log(1, prefix + ": Unhandled exception while stopping.");
    }
}

Server& KOVAserverListener::server() { return pMember->server(); }

void KOVAserverListener::setServer(Server& server) { pMember->setServer(server); }

KOVAserverListenerPrivate& KOVAserverListener::inner() { return *pMember; }

uint32_t KOVAserverListener::messageThreadCount() { return pMember->messageThreadCount(); }

// Returns false only when no waiting place was free; the connection must then keep the message and
// offer it again. True means that the message is dealt with, be it handed to the writer or
// answered negatively. The settings are copied once, so a change of configuration meanwhile does
// not split the handling of one message.
bool KOVAserverListener::handleMessage(KOVAserverConnection& connection, const COLstring& message) {
    KOVAinboundMessage settings = pMember->settings();
    if (settings.WaitForKovaMs && !pMember->admitWaitingMessage(connection)) {
        // The exchange lets one caller set the timer: whoever finds the flag already true leaves
        // the running timer alone.
        if (!pMember->PauseTimerSet.exchange(true)) {
            watchLongPauses(pMember->LongPause);
        }
        return false;
    }
    const COLstring prefix = settings.prefix();
    // The waiting place kept for the message, until the writer has it.
    bool placeKept = settings.WaitForKovaMs;
    log(2, prefix + ": Received a message.");
    log(3, KOVAmessageLogText(message));
    try {
        if (!KOVArejection::isHl7(message)) {
            if (placeKept) {
                // Cleared before the place is given back, so that an exception from the steps
                // below does not make a handler give it back a second time.
                placeKept = false;
                pMember->giveBackWaitingPlace(*connection.link());
            }
            // Nothing for KOVA MS: an empty or foreign payload would never be delivered.
            log(2, prefix + ": The message is not an HL7 message, it was rejected (" +
                       std::to_string(message.size()).c_str() + " bytes): " +
                       LLPframeReader::escaped(reinterpret_cast<const unsigned char*>(message.c_str()),
                                               message.size(), KOVArejection::LoggedBytes));
            pMember->writer().answer(connection, KOVArejection::notHl7Reply(), false, prefix);
            return true;
        }
        // The files, and the reply, are the writer's: nothing here waits for the disk.
        pMember->writer().store(connection, message, settings, placeKept);
        placeKept = false;
    } catch (const COLerror& error) {
        if (placeKept) {
            pMember->giveBackWaitingPlace(*connection.link());
        }
        log(1, prefix + ": Error while processing an incoming message:\n" + error.Description() +
                   "\nSending a negative acknowledgement.");
        pMember->writer().answer(connection, pMember->reply(message, false), false, prefix);
    } catch (...) {
        if (placeKept) {
            pMember->giveBackWaitingPlace(*connection.link());
        }
        log(1, prefix + ": Unhandled exception while processing an incoming message.  Sending a negative "
                        "acknowledgement.");
        pMember->writer().answer(connection, pMember->reply(message, false), false, prefix);
    }
    // Also reached after a negative acknowledgement: the peer has its answer, so the connection
    // must not hold the message and offer it again.
    return true;
}

void KOVAserverListener::answerTooLong(KOVAserverConnection& connection, const COLstring& head,
                                       uint32_t limit) {
    pMember->writer().answer(connection, KOVArejection::tooLongReply(head, limit), false, pMember->prefix());
}

// Each run works out when the next one is needed, so the timer ends by itself when neither long
// pauses nor closed connections are left to report.
void KOVAserverListener::onTimer() {
    // Cleared first, since this timer has fired: the exchange below, or a message held back
    // meanwhile, can then set a new one.
    pMember->PauseTimerSet = false;
    // The timer is shared with the pause of accepting, which this ends as well.
    NETlistener::onTimer();
    uint32_t next = pMember->reportLongPauses();
    const uint32_t closed = reportClosedConnections();
    // Takes the earlier of the two times, where 0 means that none is needed: 9000 and 4000 give
    // 4000, 0 and 4000 give 4000, 9000 and 0 stay 9000.
    if (next == 0 || (closed != 0 && closed < next)) {
        next = closed;
    }
    if (next != 0 && !pMember->PauseTimerSet.exchange(true)) {
        watchLongPauses(next);
    }
}

// The caller has already set PauseTimerSet to true. It stays so only if the timer was really set.
void KOVAserverListener::watchLongPauses(uint32_t milliseconds) {
    try {
        if (state().isListening()) {
            // Never long: a pause of accepting that this timer replaced ends with it.
            NETsocketDispatcher::instance().setTimer(this, std::min(milliseconds, LongPauseCheck));
            return;
        }
    } catch (...) {
    }
    // Reached when the server is not listening or the timer could not be set. A flag left true
    // would keep later callers from ever setting it.
    pMember->PauseTimerSet = false;
}

void KOVAserverListener::setLongPauseTime(uint32_t milliseconds) { pMember->LongPause = milliseconds; }

void KOVAserverListener::setMaxServerWaitingMessages(uint32_t count) { pMember->ServerPlaces = count; }

// A lower limit closes nothing by itself; it is compared with the count when the next connection
// arrives.
void KOVAserverListener::setMaxConnections(uint32_t count) { pMember->ConnectionLimit = count; }

// Read when a connection is created, so those already open keep the time-out they began with.
void KOVAserverListener::setFrameTimeout(uint32_t milliseconds) {
    pMember->ConnectionFrameTimeout = milliseconds;
}

// As with the frame time-out, the values reach the connections accepted from now on.
void KOVAserverListener::setKeepAlive(uint32_t idleSeconds, uint32_t intervalSeconds, uint32_t probes,
                                      uint32_t userTimeoutMilliseconds) {
    pMember->KeepAliveIdle = idleSeconds;
    pMember->KeepAliveInterval = intervalSeconds;
    pMember->KeepAliveProbes = probes;
    pMember->UnacknowledgedTimeout = userTimeoutMilliseconds;
}

void KOVAserverListener::setMaxAddressWaitingMessages(uint32_t count) { pMember->AddressPlaces = count; }

void KOVAserverListener::setClosedLogInterval(uint32_t milliseconds) {
    pMember->ClosedLogInterval = milliseconds;
}

void KOVAserverListener::onError(const NETexception& error) {
    log(pMember->ListenFailureLevel, pMember->prefix() + " Error:\n" + error.Description());
    // Ends the wait of a start under way, which throws this description and code to its caller.
    pMember->setListenState(KOVAserverListenerPrivate::ListenFailed, error.Description(), error.Code());
}

void KOVAserverListener::onDisconnect() {
    // A socket closed while start still waits counts as a failed listen, so the start ends now and
    // not at its time-out.
    pMember->setListenState(KOVAserverListenerPrivate::ListenFailed, "The listening socket was closed.",
                            UnexpectedFailureCode);
    disconnectConnections();
    log(2, pMember->prefix() + " stopped.");
}

// Returning null refuses the peer. Below the limit no connection is examined; at it, one has to go
// first: with a limit of 100 and 100 held, the next peer gets in only if makeRoom closes one.
NETconnection* KOVAserverListener::createConnection(uint32_t handle) {
    KOVAserverListenerPrivate& m = *pMember;
    if (connectionCount() >= m.ConnectionLimit && !makeRoom()) {
        // Counted before the call below, so that an entry written at once includes this refusal.
        ++m.RefusedSinceEntry;
        watchClosedConnections();
        return nullptr;
    }
    try {
        auto* connection = new KOVAserverConnection(this, handle);
        connection->setFrameBudget(&LLPframeBudget::process());
        connection->setFrameTimeout(m.ConnectionFrameTimeout);
        connection->setPausedReadAhead(PausedReadAhead);
        connection->setMaxUnsentOutput(MaxUnsentAnswers);
        // Without it a peer that is gone, its close never sent or stuck behind unread bytes,
        // would keep its connection, places and threads for good.
        connection->keepAlive(m.KeepAliveIdle, m.KeepAliveInterval, m.KeepAliveProbes,
                              m.UnacknowledgedTimeout);
        pMember->setLastMessage("", false);
        return connection;
    } catch (const COLerror& error) {
        log(1, pMember->prefix() + ": Error while accepting connection request:\n" + error.Description());
    } catch (...) {
        log(1, pMember->prefix() + ": Unhandled exception while accepting connection request.");
    }
    return nullptr;
}

// Gathers the facts about each connection, lets KOVAroomChoice pick one and closes it. The three
// vectors run in parallel: one index means the same connection in connections, held and standings.
bool KOVAserverListener::makeRoom() {
    KOVAserverListenerPrivate& m = *pMember;
    std::vector<KOVAserverConnection*> connections;
    std::vector<KOVAroomChoice::Held> held;
    forEachConnection([&](NETconnection& connection) {
        auto& served = static_cast<KOVAserverConnection&>(connection);
        connections.push_back(&served);
        held.push_back({served.address(), served.lastByteTime(), served.hasUnfinishedFrame(),
                        served.frameStartTime(), served.unfinishedFrameBytes()});
    });
    // The binary search below needs this list sorted by the order of std::less.
    const std::vector<const KOVAserverConnection*> waiting = m.connectionsWithMessageThreads();
    // std::less gives a total order even for pointers to unrelated objects, which the plain
    // operator does not promise.
    const std::less<const KOVAserverConnection*> order;
    // Busy is the starting value, so a connection found to have a Message Thread is reported as
    // not closable without a further look.
    std::vector<KOVAroomChoice::EStanding> standings(connections.size(), KOVAroomChoice::Busy);
    const auto cost = [&](size_t index) {
        KOVAserverConnection* connection = connections[index];
        // The writer starts a message's thread before it lets the message go: a connection idle
        // now whose thread came after the list was copied shows in the list itself.
        if (!std::binary_search(waiting.begin(), waiting.end(), connection, order)) {
            const KOVAroomChoice::EStanding standing = connection->standing();
            if (standing != KOVAroomChoice::Busy && !m.hasMessageThreadOf(connection)) {
                // Kept beyond the choice: the log entry needs to know whether the chosen
                // connection was closed idle or inside a frame.
                standings[index] = standing;
            }
        }
        return standings[index];
    };
    const size_t chosen =
        KOVAroomChoice::choose(held, acceptingAddress(), KOVAroomChoice::Clock::now(), cost);
    if (chosen == KOVAroomChoice::None) {
        return false;
    }
    connections[chosen]->disconnect();
    // The address comes from the copy in held, so the connection is not touched after its
    // disconnect.
    logRoomMade(held[chosen].Address, standings[chosen] == KOVAroomChoice::Unfinished);
    return true;
}

void KOVAserverListener::logRoomMade(uint32_t address, bool unfinished) {
    // Counted for each pair of address and kind: three idle connections and one unfinished frame
    // of the same peer become two entries, with the counts 3 and 1.
    ++pMember->RoomMadeSinceEntry[{address, unfinished}];
    watchClosedConnections();
}

// Writes what is due at once and leaves the rest to the timer, so a burst of closes is still told
// after the last of them.
void KOVAserverListener::watchClosedConnections() {
    const uint32_t next = reportClosedConnections();
    if (next != 0 && !pMember->PauseTimerSet.exchange(true)) {
        watchLongPauses(next);
    }
}

// Writes the entries that are due and returns the milliseconds until the next one is, or 0 when
// nothing is left to tell. Refusals and closes for room each have their own clock, so one kind
// does not delay the other.
uint32_t KOVAserverListener::reportClosedConnections() {
    using namespace std::chrono;
    KOVAserverListenerPrivate& m = *pMember;
    const steady_clock::time_point now = steady_clock::now();
    const milliseconds interval(m.ClosedLogInterval.load());
    // The largest value stands for no wait and becomes 0 at the return.
    milliseconds next = milliseconds::max();
    // A flood of peers must not flood the log as well: one entry of each kind a minute, and the
    // closes since the last one are told once the minute is over, more or none.
    const auto due = [&](bool logged, steady_clock::time_point last) {
        const milliseconds waited = duration_cast<milliseconds>(now - last);
        // The first entry of a kind is written without delay. After that, with an interval of
        // 60000 and 45000 milliseconds gone by, the answer is false and 15000 remain.
        if (!logged || waited >= interval) {
            return true;
        }
        next = std::min(next, interval - waited);
        return false;
    };
    // The count is tested first because due also lowers next: asked with nothing to tell, it would
    // keep the timer running for no entry.
    if (m.RefusedSinceEntry != 0 && due(m.RefusalLogged, m.LastRefusalEntry)) {
        log(2, m.prefix() + ": Closed " + std::to_string(m.RefusedSinceEntry).c_str() +
                   " new connection(s) at once: the server holds " +
                   std::to_string(m.ConnectionLimit.load()).c_str() + " connections, its most.");
        m.RefusalLogged = true;
        m.LastRefusalEntry = now;
        m.RefusedSinceEntry = 0;
    }
    if (!m.RoomMadeSinceEntry.empty() && due(m.RoomLogged, m.LastRoomEntry)) {
        const COLstring prefix = m.prefix();
        for (const auto& entry : m.RoomMadeSinceEntry) {
            const COLstring count = std::to_string(entry.second).c_str();
            const COLstring peer = NETaddressToString(entry.first.first);
            log(2, entry.first.second
                       ? prefix + ": Closed " + count + " connection(s) of " + peer +
                             " inside an unfinished message to make room."
                       : prefix + ": Closed " + count + " idle connection(s) of " + peer + " to make room.");
        }
        m.RoomMadeSinceEntry.clear();
        m.RoomLogged = true;
        m.LastRoomEntry = now;
    }
    // At least 1 is returned while something waits, since the callers take 0 as a sign to set no
    // timer.
    return next == milliseconds::max() ? 0 : static_cast<uint32_t>(std::max<int64_t>(next.count(), 1));
}

void KOVAserverListener::onListening() {
    log(2, pMember->prefix() + ": Listening on port " + std::to_string(port()).c_str() + ".");
    // Lets the waiting start return as successful.
    pMember->setListenState(KOVAserverListenerPrivate::ListenDone);
}
