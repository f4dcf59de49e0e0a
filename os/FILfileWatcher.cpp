// FILfileWatcher.cpp - files looked at about once a second on a thread of their own.
#include "FILfileWatcher.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Watcher {
    /// Guards the members below; never held across a look at a file.
    std::mutex Lock;
    /// Wakes the thread when the passes are stopped or resumed.
    std::condition_variable Wake;
    std::vector<std::weak_ptr<const FILfileWatch>> Watches;
    bool Started = false;
    bool Automatic = true;
    /// Held for the whole of each pass, so passes never overlap and setAutomatic can wait for
    /// the one under way. Taken before Lock.
    std::mutex PassLock;
};

// Never destroyed, and its thread is detached: a watch made during exit still works, and the
// thread, which touches nothing but this object and the file system, never holds up the exit.
Watcher& watcher() {
    static Watcher* const pWatcher = new Watcher;
    return *pWatcher;
}

/// One pass: the number of files looked at. A background pass stopped before it began looks at
/// none.
size_t pass(Watcher& w, bool background) {
    std::lock_guard<std::mutex> passing(w.PassLock);
    std::vector<std::shared_ptr<const FILfileWatch>> live;
    {
        std::lock_guard<std::mutex> lock(w.Lock);
        if (background && !w.Automatic) {
            return 0;
        }
        // The expired watches go, and the changed ones too: there is nothing more to tell of them.
        for (const std::weak_ptr<const FILfileWatch>& weak : w.Watches) {
            std::shared_ptr<const FILfileWatch> watch = weak.lock();
            if (watch && !watch->changed()) {
                live.push_back(std::move(watch));
            }
        }
        w.Watches.assign(live.begin(), live.end());
    }
    // The files are looked at outside the lock: a new watch never waits for a slow disk.
    for (const std::shared_ptr<const FILfileWatch>& watch : live) {
        watch->check();
    }
    return live.size();
}

void run(Watcher& w) {
    std::unique_lock<std::mutex> lock(w.Lock);
    Clock::time_point next = Clock::now() + FILfileWatcher::Interval;
    for (;;) {
        if (!w.Automatic) {
            w.Wake.wait(lock);
            continue;
        }
        if (w.Wake.wait_until(lock, next) == std::cv_status::no_timeout) {
            continue; // woken early: the passes may have been stopped
        }
        lock.unlock();
        pass(w, true);
        lock.lock();
        next = Clock::now() + FILfileWatcher::Interval;
    }
}

} // namespace

std::shared_ptr<const FILfileWatch> FILfileWatcher::watch(const COLstring& path, const FILfileState& stamp) {
    auto watch = std::make_shared<const FILfileWatch>(path, stamp);
    Watcher& w = watcher();
    std::lock_guard<std::mutex> lock(w.Lock);
    if (!w.Started) {
        std::thread([&w] { run(w); }).detach();
        w.Started = true;
    }
    w.Watches.push_back(watch);
    return watch;
}

size_t FILfileWatcher::checkNow() { return pass(watcher(), false); }

void FILfileWatcher::setAutomatic(bool on) {
    Watcher& w = watcher();
    {
        std::lock_guard<std::mutex> lock(w.Lock);
        w.Automatic = on;
    }
    w.Wake.notify_one();
    if (!on) {
        // A pass that began before the change ends before the answer.
        std::lock_guard<std::mutex> passing(w.PassLock);
    }
}
