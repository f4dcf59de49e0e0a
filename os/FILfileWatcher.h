// FILfileWatcher.h - files looked at about once a second on a thread of their own, so that a
// thread which keeps what it made from a file learns of a change without a system call.
//
//   std::shared_ptr<const FILfileWatch> watch = FILfileWatcher::watch(path, stamp);
//   if (!watch->changed()) { ... hand out what was made from the file ... }
//
// One background thread for the process, started by the first watch, makes a pass every
// Interval: it takes the live watches, looks at each file once (FILfileState::of) and marks the
// changed and the gone ones (FILfileWatch). Each pass starts an Interval after the last one ended,
// so a change shows within about an interval. Safe from any thread.
#pragma once

#include "COLstring.h"
#include "FILfileState.h"
#include "FILfileWatch.h"

#include <chrono>
#include <cstddef>
#include <memory>

class FILfileWatcher {
public:
    FILfileWatcher() = delete;

    /// The time between two passes of the background thread.
    static constexpr std::chrono::seconds Interval{1};

    /// A watch of the file at path, which the caller has seen in state stamp. The watcher keeps
    /// only a weak reference: once every handle is dropped, the file is no longer looked at.
    /// Starts the background thread if it is not running; throws std::system_error when it
    /// cannot.
    static std::shared_ptr<const FILfileWatch> watch(const COLstring& path, const FILfileState& stamp);

    /// Makes one pass on the calling thread, after any pass under way has ended: tests see a
    /// change without waiting. Answers how many files it looked at.
    static size_t checkNow();
    /// Stops (false) or resumes (true) the background passes; on by default. Once it answers
    /// false, no background pass is under way, so a test can change a file and see that no watch
    /// has marked it before its own checkNow.
    static void setAutomatic(bool on);
};
