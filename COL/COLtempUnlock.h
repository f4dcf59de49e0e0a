// COLtempUnlock.h - releases a critical section completely for the lifetime of the object.
//
// The calling thread must hold the section. However deep it holds it, the section is free while
// the object lives (so another thread can take it), and the same depth is taken back when the
// object ends.
#pragma once

#include "COLcriticalSection.h"

#include <cstdint>

class COLtempUnlock {
public:
    /// Unlocks the section as many times as the calling thread holds it.
    explicit COLtempUnlock(COLcriticalSection& section)
        : Section(section), CountOfLock(section.countOfLock()) {
        Section.unlockUpTo(CountOfLock);
    }
    /// Locks the section again to the depth released.
    virtual ~COLtempUnlock() { Section.lockUpTo(CountOfLock); }

    COLtempUnlock(const COLtempUnlock&) = delete;
    COLtempUnlock& operator=(const COLtempUnlock&) = delete;

private:
    COLcriticalSection& Section;
    const uint32_t CountOfLock;
};
