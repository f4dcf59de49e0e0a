// KOVAclientManager.h - one delivery thread per client of the configuration, kept in step with it.
//
// Thread i serves the Client at index i of the configuration's ClientList. The service's run
// calls startAll and its stop stopAll; the configuration pages add, change (stop, then start)
// and remove clients through the manager, never on the ClientList directly, so the two stay
// aligned. Names of clients must be unique, exactly (case counts).
//
//   KOVAclientManager manager(&configuration);
//   manager.startAll();                 // throws "Client Manager: Error while starting ..."
//   KOVAclientThread* added = manager.addClient();
//   manager.stopClient(0); manager.startClient(0);
//   manager.stopAll();
//
// No lock of its own: one thread at a time calls it. It reads the ClientList under
// KOVAconfigurationLock(), and never holds that lock while a thread starts or stops.
#pragma once

#include "COLstring.h"

#include <cstdint>
#include <memory>

class Configuration;
class KOVAclientThread;

class KOVAclientManager {
public:
    /// No thread yet; the configuration is not owned.
    explicit KOVAclientManager(Configuration* configuration);
    /// Stops and destroys every thread.
    virtual ~KOVAclientManager();
    KOVAclientManager(const KOVAclientManager&) = delete;
    KOVAclientManager& operator=(const KOVAclientManager&) = delete;

    /// Makes a thread for every client that has none, then, in index order, checks the client's
    /// name (checkUniqueNameExcept) and starts its thread. The first failure ends the loop: the
    /// clients before it run, the rest do not, and the error is thrown as "Client Manager: Error
    /// while starting the TCP/IP client manager:", CR LF, its description and LF, with its code
    /// (0x80000500 "Client Manager: Unhandled exception while starting the TCP/IP client
    /// manager." for anything not a COLerror).
    void startAll();
    /// Stops every thread in index order; they stay, and may be started again. Never throws.
    void stopAll();

    /// Appends a client to the ClientList (its members empty, for the caller to fill through
    /// KOVAclientThread::client) and a thread for it, not started; returns the thread.
    KOVAclientThread* addClient();
    /// Stops and destroys the thread at the index, then removes the client at the index; later
    /// threads and clients move one place forward together.
    void removeClient(uint32_t index);
    /// Starts the thread at the index (its errors pass on).
    void startClient(uint32_t index);
    /// Stops the thread at the index; never throws for a thread that exists.
    void stopClient(uint32_t index);

    /// The number of threads.
    uint32_t countOfThread() const;
    /// The thread at the index.
    KOVAclientThread& thread(uint32_t index);

    /// Throws COLerror 0x80000100 "The name \"<name>\" is not a unique name." when a client has
    /// that Name (exact comparison).
    void checkUniqueName(const COLstring& name);
    /// The same, skipping the client at the index.
    void checkUniqueNameExcept(const COLstring& name, uint32_t index);

private:
    /// Throws "Client Manager: There is no client at index <index>." (0x80000100) for an index
    /// without a thread.
    void checkIndex(uint32_t index) const;

    struct Member;
    std::unique_ptr<Member> pMember;
};
