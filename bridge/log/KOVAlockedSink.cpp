// KOVAlockedSink.cpp - a sink shared by several threads.
#include "KOVAlockedSink.h"

#include <mutex>

// Serialises calls into a borrowed sink: write and flush share one mutex, held until the next sink
// returns or throws.
struct KOVAlockedSink::Member {
    explicit Member(COLsink& next) : Next(next) {}
    COLsink& Next;
    std::mutex Lock;
};

KOVAlockedSink::KOVAlockedSink(COLsink& next) : pMember(new Member(next)) {}

KOVAlockedSink::~KOVAlockedSink() = default;

uint32_t KOVAlockedSink::write(const void* data, uint32_t count) {
    // The mutex is not recursive, so the next sink must not call back into this one.
    std::lock_guard<std::mutex> lock(pMember->Lock);
    return pMember->Next.write(data, count);
}

void KOVAlockedSink::flush() {
    std::lock_guard<std::mutex> lock(pMember->Lock);
    pMember->Next.flush();
}
