// KOVAflushPool.h - a few threads that do a batch's file work at once: the writing of its
// temporary files, and the flushes of the file systems they lie on when there are several.
//
//   KOVAflushPool pool(3);
//   pool.runAll(count, [&](size_t index) { ... });      // each index once, on any thread
//
// The caller and as many of the pool's threads as the tasks need (the others sleep on) take
// indexes until none is left; the call returns once every task has finished. One caller at a
// time; the threads end with the pool.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class KOVAflushPool {
public:
    /// Starts threadCount threads (the caller works too).
    explicit KOVAflushPool(uint32_t threadCount);
    /// Ends and joins the threads.
    ~KOVAflushPool();

    KOVAflushPool(const KOVAflushPool&) = delete;
    KOVAflushPool& operator=(const KOVAflushPool&) = delete;

    /// Runs task once for each index below count, at once on the threads; task must not throw.
    void runAll(size_t count, const std::function<void(size_t)>& task);

private:
    /// A thread's loop: waits for a round, takes indexes until none is left.
    void run();
    /// Runs the tasks of the round not yet taken. Guard not held.
    void work(uint64_t round);

    std::mutex Guard;
    std::condition_variable Wake;
    std::condition_variable Done;
    std::vector<std::thread> Threads;
    bool Ending = false;
    /// The round under way (0: none yet); threads that saw it take part once.
    uint64_t Round = 0;
    const std::function<void(size_t)>* Task = nullptr;
    size_t Count = 0;
    /// The next index to take, and how many tasks are finished; under Guard.
    size_t Next = 0;
    size_t Finished = 0;
};
