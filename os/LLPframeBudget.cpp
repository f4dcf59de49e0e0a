// LLPframeBudget.cpp - a ceiling on the bytes that LLP servers hold for their peers.
#include "LLPframeBudget.h"

#include "LLPconnection.h"
#include "PLTmemory.h"

#include <algorithm>
#include <utility>
#include <vector>

// The function-local static is initialized once even when several threads call first, and the
// give-back action is set before any caller sees the budget. A budget constructed directly has no
// such action until setGiveBack gives it one.
LLPframeBudget& LLPframeBudget::process() {
    // Never destroyed: connections that outlive the statics at exit still find it.
    static LLPframeBudget* const budget = [] {
        auto* made = new LLPframeBudget;
        made->setGiveBack([] { PLTgiveBackFreedMemorySoon(); });
        return made;
    }();
    return *budget;
}

LLPframeBudget::LLPframeBudget(uint64_t limit) : Limit(limit) {}

uint64_t LLPframeBudget::limit() const {
    std::lock_guard<std::mutex> guard(Mutex);
    return Limit;
}

// Lowering the limit below what is held drops nothing by itself: only a later reserve compares
// against it.
void LLPframeBudget::setLimit(uint64_t bytes) {
    std::lock_guard<std::mutex> guard(Mutex);
    Limit = bytes;
}

uint64_t LLPframeBudget::held() const {
    std::lock_guard<std::mutex> guard(Mutex);
    return Held;
}

// An address without an entry holds 0, as take erases an entry once it reaches zero.
uint64_t LLPframeBudget::heldBy(uint32_t address) const {
    std::lock_guard<std::mutex> guard(Mutex);
    const auto found = Addresses.find(address);
    return found == Addresses.end() ? 0 : found->second;
}

uint64_t LLPframeBudget::peak() const {
    std::lock_guard<std::mutex> guard(Mutex);
    return Peak;
}

// Restarts from the bytes held now, not from 0, so the peak is never below Held. GiveBackPeak is
// separate and stays as it is.
void LLPframeBudget::resetPeak() {
    std::lock_guard<std::mutex> guard(Mutex);
    Peak = Held;
}

void LLPframeBudget::setGiveBack(std::function<void()> action) {
    std::lock_guard<std::mutex> guard(Mutex);
    GiveBack = std::move(action);
}

// Caller holds Mutex. The early return keeps a zero count from creating an empty address entry.
void LLPframeBudget::add(uint32_t address, uint64_t count) {
    if (count == 0) {
        return;
    }
    Addresses[address] += count;
    Held += count;
    Peak = std::max(Peak, Held);
    GiveBackPeak = std::max(GiveBackPeak, Held);
}

// Caller holds Mutex. The count is cut to what the address holds, so neither total can wrap below
// zero. Returns true when the caller should run giveBack after unlocking.
bool LLPframeBudget::take(uint32_t address, uint64_t count) {
    const auto found = Addresses.find(address);
    if (found != Addresses.end()) {
        count = std::min(count, found->second);
        found->second -= count;
        if (found->second == 0) {
            Addresses.erase(found);
        }
    } else {
        count = 0;
    }
    Held -= std::min(count, Held);
    // add keeps GiveBackPeak at or above Held, so this subtraction cannot wrap. Restarting the
    // peak at Held below means another full GiveBackDrop must be released before the next true.
    if (GiveBackPeak - Held < GiveBackDrop) {
        return false;
    }
    GiveBackPeak = Held;
    return true;
}

// Call without Mutex, which is not recursive: the action is copied under the lock and run outside
// it, so it may use the budget itself.
void LLPframeBudget::giveBack() {
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> guard(Mutex);
        action = GiveBack;
    }
    if (action) {
        action();
    }
}

// Only Reserved books bytes; after MakeRoom the caller must free the victim's share and ask again.
// With a limit of 100, A holding 60 and B 30, B asking for 20 would reach 110: B's 50 is below A's
// 60, so A's largest connection is the victim. A asking for 20 would have 80, nobody holds more,
// and it is refused.
LLPframeBudget::EReserve LLPframeBudget::reserve(LLPconnection& connection, uint64_t count,
                                                 LLPconnection*& victim) {
    std::lock_guard<std::mutex> guard(Mutex);
    auto own = Shares.find(&connection);
    const uint32_t address = own == Shares.end() ? connection.address() : own->second.Address;
    if (Held + count <= Limit) {
        if (count != 0) {
            if (own == Shares.end()) {
                own = Shares.emplace(&connection, Share{0, address}).first;
            }
            own->second.Bytes += count;
            add(address, count);
        }
        return Reserved;
    }
    // The addresses that hold more than the asker's would with these bytes, most first.
    const auto ownBytes = Addresses.find(address);
    const uint64_t asking = (ownBytes == Addresses.end() ? 0 : ownBytes->second) + count;
    std::vector<std::pair<uint64_t, uint32_t>> richer;
    for (const auto& entry : Addresses) {
        // Strictly more, so the asker's own address never qualifies and equal holders do not evict
        // each other.
        if (entry.second > asking) {
            richer.emplace_back(entry.second, entry.first);
        }
    }
    if (richer.empty()) {
        return Refused;
    }
    std::sort(richer.begin(), richer.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Each such address's largest share: an address whose bytes are all with a writer has none.
    std::unordered_map<uint32_t, std::pair<uint64_t, LLPconnection*>> largest;
    for (const auto& entry : Shares) {
        auto& best = largest[entry.second.Address];
        if (entry.second.Bytes > best.first) {
            best = {entry.second.Bytes, entry.first};
        }
    }
    for (const auto& candidate : richer) {
        const auto found = largest.find(candidate.second);
        if (found != largest.end() && found->second.second != nullptr) {
            victim = found->second.second;
            // Taken under the mutex that settling its share needs: it cannot go before it is used.
            victim->addUsage();
            return MakeRoom;
        }
    }
    return Refused;
}

// Takes the new total, not a difference: a share of 100 settled to 40 releases 60. Growth here is
// not checked against the limit.
void LLPframeBudget::settle(LLPconnection& connection, uint64_t bytes) {
    bool due = false;
    {
        std::lock_guard<std::mutex> guard(Mutex);
        auto own = Shares.find(&connection);
        if (own == Shares.end()) {
            if (bytes == 0) {
                return;
            }
            own = Shares.emplace(&connection, Share{0, connection.address()}).first;
        }
        Share& share = own->second;
        if (bytes > share.Bytes) {
            add(share.Address, bytes - share.Bytes);
            share.Bytes = bytes;
        } else if (bytes < share.Bytes) {
            due = take(share.Address, share.Bytes - bytes);
            share.Bytes = bytes;
        }
        // Erasing the empty share also removes the connection's pointer, so reserve cannot pick it
        // as a victim.
        if (bytes == 0) {
            Shares.erase(own);
        }
    }
    if (due) {
        giveBack();
    }
}

// Counts bytes under the address alone, with no share, so they weigh in reserve's comparison but
// offer no connection to close. The limit is not checked; releaseComplete must later take the same
// count from the same address.
void LLPframeBudget::holdComplete(uint32_t address, uint64_t count) {
    std::lock_guard<std::mutex> guard(Mutex);
    add(address, count);
}

void LLPframeBudget::releaseComplete(uint32_t address, uint64_t count) {
    bool due;
    {
        std::lock_guard<std::mutex> guard(Mutex);
        due = take(address, count);
    }
    if (due) {
        giveBack();
    }
}
