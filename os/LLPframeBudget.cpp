// LLPframeBudget.cpp - a ceiling on the bytes that unfinished LLP frames hold, across connections.
#include "LLPframeBudget.h"

#include "LLPconnection.h"

LLPframeBudget& LLPframeBudget::process() {
    // Never destroyed: connections that outlive the statics at exit still find it.
    static LLPframeBudget* const budget = new LLPframeBudget;
    return *budget;
}

LLPframeBudget::LLPframeBudget(uint64_t limit) : Limit(limit) {}

uint64_t LLPframeBudget::limit() const {
    std::lock_guard<std::mutex> guard(Mutex);
    return Limit;
}

void LLPframeBudget::setLimit(uint64_t bytes) {
    std::lock_guard<std::mutex> guard(Mutex);
    Limit = bytes;
}

uint64_t LLPframeBudget::held() const {
    std::lock_guard<std::mutex> guard(Mutex);
    return Held;
}

uint64_t LLPframeBudget::peak() const {
    std::lock_guard<std::mutex> guard(Mutex);
    return Peak;
}

void LLPframeBudget::resetPeak() {
    std::lock_guard<std::mutex> guard(Mutex);
    Peak = Held;
}

LLPframeBudget::EReserve LLPframeBudget::reserve(LLPconnection& connection, uint64_t count,
                                                 LLPconnection*& largest) {
    std::lock_guard<std::mutex> guard(Mutex);
    auto own = Shares.find(&connection);
    const uint64_t share = own == Shares.end() ? 0 : own->second;
    if (Held + count <= Limit) {
        if (count != 0) {
            Shares[&connection] = share + count;
            Held += count;
            Peak = Held > Peak ? Held : Peak;
        }
        return Reserved;
    }
    largest = &connection;
    uint64_t most = share + count;
    for (const auto& entry : Shares) {
        if (entry.second > most) {
            most = entry.second;
            largest = entry.first;
        }
    }
    if (largest == &connection) {
        return Refused;
    }
    // Taken under the mutex that settling its share needs: it cannot go before it is used.
    largest->addUsage();
    return MakeRoom;
}

void LLPframeBudget::settle(LLPconnection& connection, uint64_t bytes) {
    std::lock_guard<std::mutex> guard(Mutex);
    auto own = Shares.find(&connection);
    if (own == Shares.end() || own->second <= bytes) {
        return;
    }
    Held -= own->second - bytes;
    if (bytes == 0) {
        Shares.erase(own);
    } else {
        own->second = bytes;
    }
}

void LLPframeBudget::holdComplete(uint64_t count) {
    std::lock_guard<std::mutex> guard(Mutex);
    Held += count;
    Peak = Held > Peak ? Held : Peak;
}

void LLPframeBudget::releaseComplete(uint64_t count) {
    std::lock_guard<std::mutex> guard(Mutex);
    Held -= count < Held ? count : Held;
}
