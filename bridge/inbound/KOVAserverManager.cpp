// KOVAserverManager.cpp - the LLP servers of the service.
#include "KOVAserverManager.h"

#include "COLerror.h"
#include "COLkeyEqual.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAlog.h"
#include "KOVAserverListener.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

namespace {

const uint32_t NotUniqueCode = 0x80000100;
const uint32_t UnexpectedFailureCode = 0x80000500;
// No list index can reach this value, so a check given it compares the name with every server's.
const uint32_t NoSkip = std::numeric_limits<uint32_t>::max();

// The test seam of the whole program: the service's own tests run it with short tries.
uint32_t initialRetryInterval() {
    // Only a plain number from 1 to ListenRetryInterval is taken: "250" gives 250, while "250ms",
    // "0", "30001" and a text without digits all fall back to 30000.
    const char* value = std::getenv("KOVA_LISTEN_RETRY_MILLISECONDS");
    if (value != nullptr) {
        char* end = nullptr;
        const unsigned long milliseconds = std::strtoul(value, &end, 10);
        if (end != value && *end == '\0' && milliseconds > 0 && milliseconds <= KOVAserverManager::ListenRetryInterval) {
            return static_cast<uint32_t>(milliseconds);
        }
    }
    return KOVAserverManager::ListenRetryInterval;
}

// The environment is read once, at the first call; the value is shared by every manager in the
// process and atomic, as a retry thread may read it while another thread sets it.
std::atomic<uint32_t>& retryInterval() {
    static std::atomic<uint32_t> interval{initialRetryInterval()};
    return interval;
}

} // namespace

struct KOVAserverManager::Member {
    explicit Member(Configuration& configuration) : TheConfiguration(configuration) {}
    Configuration& TheConfiguration;
    // Held by pointer so that a listener keeps its address when the vector grows or closes a gap;
    // Retrying and the references handed out depend on that.
    std::vector<std::unique_ptr<KOVAserverListener>> Listeners;

    // The tries again. The guard is held across each try, and by every call that changes a
    // listener or the list, so that none goes while it is tried.
    std::mutex RetryGuard;
    std::condition_variable RetryWake;
    // Not owned: a listener must be taken off here before it is destroyed.
    std::vector<KOVAserverListener*> Retrying;
    std::thread RetryThread;
    /// Moved on by each stop, which ends the thread of the one before.
    uint64_t RetryRound = 0;

    /// Lists the listener to be tried again and starts the thread when it is not running.
    /// RetryGuard held.
    void retryLater(KOVAserverListener& listener);
    /// Takes the listener off the list. RetryGuard held.
    void forget(const KOVAserverListener& listener);
    /// Ends the thread and empties the list. RetryGuard not held.
    void stopRetrying();
    /// The thread of the round: tries the listed listeners once per interval.
    void retry(uint64_t round);
};

// A listener is listed at most once however often it fails. One that joins while the thread is
// already waiting is tried when that wait ends, so its first try can come sooner than a full
// interval.
void KOVAserverManager::Member::retryLater(KOVAserverListener& listener) {
    if (std::find(Retrying.begin(), Retrying.end(), &listener) == Retrying.end()) {
        Retrying.push_back(&listener);
    }
    if (!RetryThread.joinable()) {
        // Copied while the guard is held, so the new thread belongs to this round even if a stop
        // moves RetryRound on before it first runs.
        const uint64_t round = RetryRound;
        RetryThread = std::thread([this, round] { retry(round); });
    }
}

void KOVAserverManager::Member::forget(const KOVAserverListener& listener) {
    Retrying.erase(std::remove(Retrying.begin(), Retrying.end(), &listener), Retrying.end());
}

// Taking the guard waits for a pass under way, so no listener is being tried once the list is
// cleared. Swapping the thread out leaves RetryThread empty, and a later failure can start a new
// one.
void KOVAserverManager::Member::stopRetrying() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(RetryGuard);
        ++RetryRound;
        Retrying.clear();
        thread.swap(RetryThread);
    }
    RetryWake.notify_all();
    // Joined without the guard, because the thread must take it again to leave its wait.
    if (thread.joinable()) {
        thread.join();
    }
}

void KOVAserverManager::Member::retry(uint64_t round) {
    std::unique_lock<std::mutex> guard(RetryGuard);
    while (round == RetryRound) {
        // The wait releases the guard, which lets the manager's other calls in. The round is
        // tested before sleeping too, so a stop made before the wait is not missed. A changed
        // interval counts from the next wait.
        RetryWake.wait_for(guard, std::chrono::milliseconds(retryInterval().load()),
                           [this, round] { return round != RetryRound; });
        // A copy, since forget() erases from Retrying during the loop. Its pointers stay good
        // because the guard is held until the pass ends.
        const std::vector<KOVAserverListener*> listed = Retrying;
        for (KOVAserverListener* listener : listed) {
            // After a stop, a new round may already have listed its own listeners before this
            // thread wakes; those are left to that round's thread.
            if (round != RetryRound) {
                break;
            }
            try {
                listener->start(2);
                forget(*listener);
            } catch (...) {
                // Logged by the listener. Only a port that may come free is worth another try.
                if (!listener->failedToListen()) {
                    forget(*listener);
                }
            }
        }
    }
}

KOVAserverManager::KOVAserverManager(Configuration& configuration) : pMember(new Member(configuration)) {}

// The thread uses the member and its listeners, so it has to be joined before they are destroyed;
// destroying a std::thread that is still joinable would end the program.
KOVAserverManager::~KOVAserverManager() { pMember->stopRetrying(); }

void KOVAserverManager::setListenRetryInterval(uint32_t milliseconds) { retryInterval() = milliseconds; }

bool KOVAserverManager::isRetrying(uint32_t index) {
    KOVAserverListener& wanted = listener(index);
    std::lock_guard<std::mutex> guard(pMember->RetryGuard);
    return std::find(pMember->Retrying.begin(), pMember->Retrying.end(), &wanted) != pMember->Retrying.end();
}

// Listeners are appended, so listener i matches record i only when there are none on entry.
void KOVAserverManager::startAll() {
    try {
        uint32_t count = 0;
        {
            COLlocker lock(KOVAconfigurationLock());
            count = pMember->TheConfiguration.serverList().countOfServer();
        }
        for (uint32_t index = 0; index < count; ++index) {
            Server* server = nullptr;
            {
                COLlocker lock(KOVAconfigurationLock());
                server = &pMember->TheConfiguration.serverList().server(index);
                // Compares with every other record, started or not: with the names A, B, B, the
                // first server starts and index 1 already throws, before its listener is made. The
                // call takes the configuration lock a second time, so that lock must stay
                // re-entrant.
                checkUniqueNameExcept(server->name(), index);
            }
            std::lock_guard<std::mutex> guard(pMember->RetryGuard);
            pMember->Listeners.push_back(
                std::make_unique<KOVAserverListener>(pMember->TheConfiguration, *server));
            KOVAserverListener& listener = *pMember->Listeners.back();
            try {
                listener.start();
            } catch (...) {
                // The others, the clients and the pages that could mend it start all the same.
                if (!listener.failedToListen()) {
                    throw;
                }
                pMember->retryLater(listener);
            }
        }
    } catch (const COLerror& error) {
        throw COLerror(COLstring("Server Manager: Error while starting the TCP/IP server manager:\r\n") +
                           error.Description() + "\n",
                       error.Code());
    } catch (...) {
        throw COLerror("Server Manager: Unhandled exception while starting the TCP/IP server manager.",
                       UnexpectedFailureCode);
    }
}

void KOVAserverManager::stopAll() {
    // Comes first, or the thread could start a listener that the loop has already passed.
    pMember->stopRetrying();
    for (const std::unique_ptr<KOVAserverListener>& listener : pMember->Listeners) {
        if (listener->isListening()) {
            listener->stop();
        }
    }
}

KOVAserverListener& KOVAserverManager::addServer() {
    // RetryGuard is taken before the configuration lock here and in removeServer; taking them the
    // other way round elsewhere could deadlock.
    std::lock_guard<std::mutex> guard(pMember->RetryGuard);
    Server* server = nullptr;
    {
        COLlocker lock(KOVAconfigurationLock());
        server = &pMember->TheConfiguration.serverList().addServer();
    }
    pMember->Listeners.push_back(std::make_unique<KOVAserverListener>(pMember->TheConfiguration, *server));
    return *pMember->Listeners.back();
}

void KOVAserverManager::removeServer(uint32_t index) {
    std::lock_guard<std::mutex> guard(pMember->RetryGuard);
    KOVAserverListener& removed = listener(index);
    // Must precede the erase below, or the retry thread would be left with a dangling pointer.
    pMember->forget(removed);
    if (removed.isListening()) {
        removed.stop();
    }
    pMember->Listeners.erase(pMember->Listeners.begin() + index);
    // Taken only now, since stopping waits for Message Threads and must not happen under this
    // lock. The listener is also gone before the record it refers to.
    COLlocker lock(KOVAconfigurationLock());
    ServerList& servers = pMember->TheConfiguration.serverList();
    servers.removeServer(index);
    // The records behind it moved one place forward.
    for (uint32_t later = index; later < pMember->Listeners.size() && later < servers.countOfServer();
         ++later) {
        pMember->Listeners[later]->setServer(servers.server(later));
    }
}

void KOVAserverManager::startServer(uint32_t index) {
    std::lock_guard<std::mutex> guard(pMember->RetryGuard);
    KOVAserverListener& started = listener(index);
    // Taken off first, so a start that succeeds, or fails for a reason other than the port, leaves
    // no tries behind.
    pMember->forget(started);
    try {
        started.start();
    } catch (...) {
        if (started.failedToListen()) {
            pMember->retryLater(started);
        }
        // The caller learns of the failure even when the listener has been listed for another try.
        throw;
    }
}

void KOVAserverManager::stopServer(uint32_t index) {
    std::lock_guard<std::mutex> guard(pMember->RetryGuard);
    KOVAserverListener& stopped = listener(index);
    pMember->forget(stopped);
    stopped.stop();
}

void KOVAserverManager::checkUniqueName(const COLstring& name) { checkUniqueNameExcept(name, NoSkip); }

void KOVAserverManager::checkUniqueNameExcept(const COLstring& name, uint32_t index) {
    COLlocker lock(KOVAconfigurationLock());
    ServerList& servers = pMember->TheConfiguration.serverList();
    for (uint32_t other = 0; other < servers.countOfServer(); ++other) {
        if (other != index && COLkeyEqual<COLstring>::isEqual(servers.server(other).name(), name)) {
            throw COLerror("The name \"" + name + "\" is not a unique name.", NotUniqueCode);
        }
    }
}

uint32_t KOVAserverManager::listenerCount() const { return static_cast<uint32_t>(pMember->Listeners.size()); }

KOVAserverListener& KOVAserverManager::listener(uint32_t index) {
    // An index past the end is the caller's error; a record for which startAll made no listener
    // has no valid index here.
    COL_PRECONDITION(index < pMember->Listeners.size());
    return *pMember->Listeners[index];
}
