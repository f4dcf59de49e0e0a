// FILfileWatch.cpp - one file watched by FILfileWatcher.
#include "FILfileWatch.h"

FILfileWatch::FILfileWatch(const COLstring& path, const FILfileState& stamp) : Path(path), Stamp(stamp) {}

// A missing file sets only Gone, so the watch stays in later passes and can still become changed
// if the file returns.
void FILfileWatch::check() const {
    FILfileState now;
    if (!FILfileState::of(Path, now)) {
        Gone.store(true, std::memory_order_release);
    } else if (now != Stamp) {
        Changed.store(true, std::memory_order_release);
    }
}
