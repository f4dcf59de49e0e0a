// TSLregisterOnce.cpp - registers a group of types once per type registry, under its lock.
#include "TSLregisterOnce.h"

#include "COLlocker.h"
#include "TREnamespace.h"
#include "TREtypeLock.h"

void TSLregisterOnce(std::atomic<uint32_t>& done, void (*registerTypes)()) {
    // Stored as generation + 1, so that 0 never matches.
    if (done.load(std::memory_order_acquire) == TREnamespace::generation() + 1) {
        return;
    }
    COLlocker lock(TREtypeLock());
    if (done.load(std::memory_order_relaxed) == TREnamespace::generation() + 1) {
        return;
    }
    registerTypes();
    // Read after registering: the first registration may have built the registry.
    done.store(TREnamespace::generation() + 1, std::memory_order_release);
}
