// TEMhostNameCache.h - host names of peer addresses for the web server's logs, never waited for.
//
// The logs name each peer by its host name, but a reverse look-up may take seconds and the
// network thread, which writes the entries, also carries the LLP connections. So hostName
// answers at once with the name already known for the address, else "unresolved", and a miss
// queues a look-up for a worker thread of the cache, which fills the entry for later requests.
// Names are shown as NETserverConnection::shownHostName shows them. The cache holds at most
// maxEntries addresses (the one expiring first goes when it is full) and forgets an entry after
// its lifetime, so a changed name is seen again; failed look-ups are kept as "unresolved" alike.
// At most MaxPending look-ups wait; a miss beyond that starts none. Any thread.
#pragma once

#include "COLstring.h"

#include <cstdint>
#include <functional>
#include <memory>

class TEMhostNameCache {
public:
    /// Looks an address (network order) up, blocking; throws COLerror when it has no name.
    using Resolver = std::function<COLstring(uint32_t address)>;

    static constexpr uint32_t DefaultMaxEntries = 1024;
    /// How long an entry is kept, in milliseconds (ten minutes).
    static constexpr uint32_t DefaultLifetime = 600000;
    /// The most look-ups queued at once.
    static constexpr uint32_t MaxPending = 64;

    /// Empty; looks addresses up with NETaddressToHostName. The worker starts at the first miss.
    TEMhostNameCache();
    /// Stops the worker, waiting for the look-up under way; queued ones are dropped.
    ~TEMhostNameCache();
    TEMhostNameCache(const TEMhostNameCache&) = delete;
    TEMhostNameCache& operator=(const TEMhostNameCache&) = delete;

    /// The shown name known for the address, or "unresolved" (and a look-up queued when none is
    /// known or waiting). Never blocks on a look-up. 0xFFFFFFFF, an unknown peer, is never
    /// looked up.
    COLstring hostName(uint32_t address);

    /// Replaces the look-up; set it before the first hostName. For tests.
    void setResolver(Resolver resolver);
    void setLifetime(uint32_t milliseconds);
    void setMaxEntries(uint32_t count);
    /// How many addresses the cache holds.
    uint32_t size();
    /// Waits up to milliseconds until no look-up is queued or under way; true when none is.
    bool waitUntilIdle(uint32_t milliseconds);

private:
    /// The worker thread: takes queued addresses and looks them up one at a time.
    void run();
    /// Enters the name, making room first; the cache's lock held.
    void store(uint32_t address, const COLstring& name);

    struct Member;
    std::unique_ptr<Member> pMember;
};
