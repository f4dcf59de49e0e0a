// KOVAflushPool.h - a few threads that do the writers' file work at once: the writing of a batch's
// temporary files, and the flushes of the file systems they lie on when there are several.
//
//   KOVAflushPool::shared().runAll(count, [&](size_t index) { ... });  // each index once, on any thread
//
// Every writer of the process calls one pool, several of them at once. Each call is a round of its
// own: the caller takes its own round's indexes, the pool's threads the oldest round's that are
// left, and the call returns once every task of its round has finished, whatever other rounds are
// under way. The threads start as rounds first need them; they end with the pool.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class KOVAflushPool {
public:
    /// The most threads of the process's pool.
    static constexpr uint32_t MaxSharedThreads = 8;

    /// The process's pool: one thread per core, at least 1 and at most MaxSharedThreads. Never
    /// destroyed, so that a writer still running at exit finds it.
    static KOVAflushPool& shared();

    /// A pool of at most threadCount threads (the caller works too), none started yet.
    explicit KOVAflushPool(uint32_t threadCount);
    /// Ends and joins the threads; no call may be under way.
    ~KOVAflushPool();

    KOVAflushPool(const KOVAflushPool&) = delete;
    KOVAflushPool& operator=(const KOVAflushPool&) = delete;

    /// Runs task once for each index below count, at once on the caller and the threads, and
    /// returns when all have finished; task must not throw. Any number of threads may call it.
    void runAll(size_t count, const std::function<void(size_t)>& task);

    /// The threads started so far.
    size_t threadCount();

private:
    /// One call's tasks; it lives on the caller's stack until they have all finished.
    struct Round {
        const std::function<void(size_t)>* Task;
        size_t Count;
        /// The next index to take, and how many tasks are finished; under Guard.
        size_t Next = 0;
        size_t Finished = 0;
        /// Told under Guard when the last task finished.
        std::condition_variable Done;
    };

    /// A thread's loop: takes an index of the oldest round with one left, until the pool ends.
    void run();
    /// Runs the round's task for index, then counts it finished. Guard held on entry and on return.
    void runOne(Round& round, size_t index, std::unique_lock<std::mutex>& guard);

    const uint32_t MaxThreads;
    std::mutex Guard;
    std::condition_variable Wake;
    std::vector<std::thread> Threads;
    bool Ending = false;
    /// The rounds with indexes not yet taken, oldest first; under Guard.
    std::deque<Round*> Open;
};
