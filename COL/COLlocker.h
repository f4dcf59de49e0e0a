// COLlocker.h - holds a critical section locked for the lifetime of the object.
#pragma once

#include "COLcriticalSection.h"

#include <cstdint>

class COLlocker {
public:
    /// Locks the section without a place: the debug record shows "Unknown".
    explicit COLlocker(COLcriticalSection& section) : Section(section) { Section.lock(); }
    /// Locks the section and records the file and line for the lock report.
    COLlocker(COLcriticalSection& section, const char* file, uint32_t line) : Section(section) {
        Section.lock(file, line);
    }
    /// Unlocks the section once.
    virtual ~COLlocker() { Section.unlock(); }

    COLlocker(const COLlocker&) = delete;
    COLlocker& operator=(const COLlocker&) = delete;

private:
    COLcriticalSection& Section;
};
