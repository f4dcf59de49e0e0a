// TEMhostNameCache.cpp - host names of peer addresses for the web server's logs, never waited for.
#include "TEMhostNameCache.h"

#include "COLerror.h"
#include "NETfunctions.h"
#include "NETserverConnection.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

using Clock = std::chrono::steady_clock;

// Answers a miss and is also stored for a failed look-up, so a caller cannot tell the two apart.
const char* const Unresolved = "unresolved";

} // namespace

struct TEMhostNameCache::Member {
    struct Entry {
        COLstring Name;
        Clock::time_point Expires;
    };

    std::mutex Lock;
    // Shared by the worker, waiting for work or the stop, and by waitUntilIdle, waiting for the
    // end of look-ups; hence notify_all everywhere.
    std::condition_variable Changed;
    std::unordered_map<uint32_t, Entry> Entries;
    std::deque<uint32_t> Queue;
    /// Queued or under way.
    std::unordered_set<uint32_t> Pending;
    bool Stopping = false;
    std::thread Worker;
    Resolver Resolve = [](uint32_t address) { return NETaddressToHostName(address); };
    std::chrono::milliseconds Lifetime{DefaultLifetime};
    uint32_t MaxEntries = DefaultMaxEntries;
};

TEMhostNameCache::TEMhostNameCache() : pMember(new Member) {}

TEMhostNameCache::~TEMhostNameCache() {
    {
        // Set under the lock, so the worker cannot miss the change between testing its condition
        // and going to sleep. The lock is released before the join, because run needs it to
        // finish.
        std::lock_guard<std::mutex> locked(pMember->Lock);
        pMember->Stopping = true;
    }
    pMember->Changed.notify_all();
    if (pMember->Worker.joinable()) {
        pMember->Worker.join();
    }
}

COLstring TEMhostNameCache::hostName(uint32_t address) {
    if (address == 0xFFFFFFFF) {
        return Unresolved;
    }
    std::lock_guard<std::mutex> locked(pMember->Lock);
    Member& m = *pMember;
    const auto found = m.Entries.find(address);
    if (found != m.Entries.end()) {
        if (Clock::now() < found->second.Expires) {
            return found->second.Name;
        }
        // An expired name is not handed out once more: the caller gets "unresolved" until the new
        // look-up is done.
        m.Entries.erase(found);
    }
    // The insert comes last, so an address refused by the limit is not marked as pending; it fails
    // for one already queued or under way, which keeps look-ups from doubling. Pending counts the
    // one under way too: with 63 pending another is taken, with 64 none.
    if (!m.Stopping && m.Pending.size() < MaxPending && m.Pending.insert(address).second) {
        m.Queue.push_back(address);
        if (!m.Worker.joinable()) {
            m.Worker = std::thread([this] { run(); });
        }
        m.Changed.notify_all();
    }
    return Unresolved;
}

void TEMhostNameCache::run() {
    Member& m = *pMember;
    std::unique_lock<std::mutex> locked(m.Lock);
    for (;;) {
        m.Changed.wait(locked, [&m] { return m.Stopping || !m.Queue.empty(); });
        // Tested before the queue is touched, so addresses still waiting are dropped at the stop.
        if (m.Stopping) {
            return;
        }
        const uint32_t address = m.Queue.front();
        m.Queue.pop_front();
        // Copied under the lock, so setResolver may replace the member while this look-up runs
        // unlocked.
        const Resolver resolve = m.Resolve;
        locked.unlock();
        COLstring name;
        // An exception that left the thread function would end the process, so every kind is
        // caught.
        try {
            name = NETserverConnection::shownHostName(resolve(address));
        } catch (...) {
            // No name: the entry says so until it expires.
        }
        locked.lock();
        store(address, name.size() ? name : COLstring(Unresolved));
        m.Pending.erase(address);
        m.Changed.notify_all();
    }
}

void TEMhostNameCache::store(uint32_t address, const COLstring& name) {
    Member& m = *pMember;
    const Clock::time_point now = Clock::now();
    // Replacing the entry of a known address needs no room, so nothing is evicted for it.
    if (m.Entries.size() >= m.MaxEntries && m.Entries.count(address) == 0) {
        for (auto entry = m.Entries.begin(); entry != m.Entries.end();) {
            entry = now < entry->second.Expires ? std::next(entry) : m.Entries.erase(entry);
        }
        // A loop, since setMaxEntries may have lowered the limit: with five live entries and a
        // limit of three, three go and the new one makes three again. The test for empty ends it
        // when the limit is 0.
        while (!m.Entries.empty() && m.Entries.size() >= m.MaxEntries) {
            auto first = m.Entries.begin();
            for (auto entry = m.Entries.begin(); entry != m.Entries.end(); ++entry) {
                if (entry->second.Expires < first->second.Expires) {
                    first = entry;
                }
            }
            m.Entries.erase(first);
        }
    }
    // With a limit of 0 nothing is kept, and hostName keeps answering "unresolved".
    if (m.MaxEntries > 0) {
        m.Entries[address] = Member::Entry{name, now + m.Lifetime};
    }
}

void TEMhostNameCache::setResolver(Resolver resolver) {
    std::lock_guard<std::mutex> locked(pMember->Lock);
    pMember->Resolve = std::move(resolver);
}

// Applies to entries stored from now on; those already held keep their expiry time.
void TEMhostNameCache::setLifetime(uint32_t milliseconds) {
    std::lock_guard<std::mutex> locked(pMember->Lock);
    pMember->Lifetime = std::chrono::milliseconds(milliseconds);
}

// A lower limit evicts nothing at once; store does so when the next new address comes in.
void TEMhostNameCache::setMaxEntries(uint32_t count) {
    std::lock_guard<std::mutex> locked(pMember->Lock);
    pMember->MaxEntries = count;
}

// Expired entries count too until hostName or store removes them.
uint32_t TEMhostNameCache::size() {
    std::lock_guard<std::mutex> locked(pMember->Lock);
    return static_cast<uint32_t>(pMember->Entries.size());
}

bool TEMhostNameCache::waitUntilIdle(uint32_t milliseconds) {
    std::unique_lock<std::mutex> locked(pMember->Lock);
    // Pending is tested and not Queue, which is already empty while the last look-up is still
    // under way.
    return pMember->Changed.wait_for(locked, std::chrono::milliseconds(milliseconds),
                                     [this] { return pMember->Pending.empty(); });
}
