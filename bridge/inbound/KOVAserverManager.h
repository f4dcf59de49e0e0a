// KOVAserverManager.h - the LLP servers of the service: one KOVAserverListener per Server.
//
// Once started, listener i serves the Server at index i of the configuration's ServerList;
// addServer and removeServer keep the two in step. The service's thread starts and stops all;
// the server form adds, removes, starts and stops single servers. No call here may be made
// while holding KOVAconfigurationLock(): stopping a server waits for its Message Threads.
//
// A server whose port cannot be listened on (another program holds it) does not keep the others,
// or the service, from starting: its start's failure is logged at level 1 and a thread of the
// manager tries it again every ListenRetryInterval, logging each further failure at level 2,
// until it listens, or the server is stopped, started anew or removed.
#pragma once

#include "COLstring.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class Configuration;
class KOVAserverListener;

class KOVAserverManager {
public:
    /// How long a server that could not listen waits before it tries again, in milliseconds.
    static constexpr uint32_t ListenRetryInterval = 30000;

    /// No listeners yet; the configuration is not owned and outlives the manager.
    explicit KOVAserverManager(Configuration& configuration);
    /// Destroys the listeners, each stopping as it goes.
    virtual ~KOVAserverManager();

    KOVAserverManager(const KOVAserverManager&) = delete;
    KOVAserverManager& operator=(const KOVAserverManager&) = delete;

    /// Checks each server's name, creates its listener and starts it, in list order. A server
    /// that cannot listen is left to be tried again (see above). Any other failure ends the loop
    /// (servers started stay started) and is thrown as "Server Manager: Error while starting the
    /// TCP/IP server manager:", CR LF, the description and LF, with the error's code ("...
    /// Unhandled exception while starting the TCP/IP server manager." with 0x80000500 for
    /// anything else).
    void startAll();
    /// Ends the tries again, then stops every listener that listens; the listeners stay.
    void stopAll();
    /// Appends a new Server to the list and a listener for it, not started; returns the listener
    /// (its server() is the record to fill).
    KOVAserverListener& addServer();
    /// Stops the listener at the index when it listens, destroys it (which logs " stopping."
    /// again) and removes its Server from the list.
    void removeServer(uint32_t index);
    /// Starts the listener at the index; throws what start throws. When it could not listen, it
    /// is also left to be tried again.
    void startServer(uint32_t index);
    /// Stops the listener at the index, and its tries again.
    void stopServer(uint32_t index);
    /// Whether the listener at the index waits to be tried again.
    bool isRetrying(uint32_t index);
    /// The interval of the tries again (ListenRetryInterval at first); for tests.
    static void setListenRetryInterval(uint32_t milliseconds);
    /// Throws "The name \"<name>\" is not a unique name." (0x80000100) when a server has that
    /// name (exact comparison).
    void checkUniqueName(const COLstring& name);
    /// The same, skipping the server at the index.
    void checkUniqueNameExcept(const COLstring& name, uint32_t index);

    /// The number of listeners.
    uint32_t listenerCount() const;
    /// The listener at the index (below listenerCount()).
    KOVAserverListener& listener(uint32_t index);

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
