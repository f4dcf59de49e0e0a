// FILfileWatch.h - one file watched by FILfileWatcher: whether it has changed since a state.
//
//   std::shared_ptr<const FILfileWatch> watch = FILfileWatcher::watch(path, stamp);
//   ...
//   if (watch->changed()) { ... read the file again ... }
//
// The watcher's passes set the flags; reading them is one atomic load, no system call. Both flags
// stay set once set. The watcher holds a watch only weakly: dropping the last handle ends it.
#pragma once

#include "COLstring.h"
#include "FILfileState.h"

#include <atomic>

class FILfileWatch {
public:
    /// A watch of the file at path, seen last in state stamp; made by FILfileWatcher::watch.
    FILfileWatch(const COLstring& path, const FILfileState& stamp);
    FILfileWatch(const FILfileWatch&) = delete;
    FILfileWatch& operator=(const FILfileWatch&) = delete;

    /// True once a pass has found the file at path in a state other than the stamp. A file that
    /// is gone has not changed.
    bool changed() const { return Changed.load(std::memory_order_acquire); }
    /// True once a pass has found nothing at path (whatever it found after).
    bool gone() const { return Gone.load(std::memory_order_acquire); }

    /// Looks at the file once (one status call) and sets the flags by what it finds. Called by
    /// the watcher's passes, which look no more at a watch once it has changed.
    void check() const;

private:
    const COLstring Path;
    const FILfileState Stamp;
    mutable std::atomic<bool> Changed{false};
    mutable std::atomic<bool> Gone{false};
};
