// KOVAflushPool.h - flushes many staged files at once, so that the file system can join them.
//
//   KOVAflushPool pool(8);
//   pool.flushAll(files, errors);   // returns once every file is flushed or failed
//
// A flush waits for the disk; flushes issued together while one is under way are carried by the
// same journal commit on the usual file systems. The pool's threads and the caller take files
// from the list until none is left. One caller at a time; the threads end with the pool.
#pragma once

#include "PLTstagedFile.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class KOVAflushPool {
public:
    /// Starts threadCount threads (the caller flushes too).
    explicit KOVAflushPool(uint32_t threadCount);
    /// Ends and joins the threads.
    ~KOVAflushPool();

    KOVAflushPool(const KOVAflushPool&) = delete;
    KOVAflushPool& operator=(const KOVAflushPool&) = delete;

    /// Flushes every file (PLTflushStagedFile); errors gets, for each, 0 or the errno of its
    /// failure.
    void flushAll(std::vector<PLTstagedFile*>& files, std::vector<int>& errors);

private:
    /// A thread's loop: waits for a round, takes files until none is left.
    void run();
    /// Flushes the files of the round not yet taken. Guard not held.
    void work(uint64_t round);

    std::mutex Guard;
    std::condition_variable Wake;
    std::condition_variable Done;
    std::vector<std::thread> Threads;
    bool Ending = false;
    /// The round under way (0: none yet); threads that saw it take part once.
    uint64_t Round = 0;
    std::vector<PLTstagedFile*>* Files = nullptr;
    std::vector<int>* Errors = nullptr;
    /// The next file to take, and how many are finished; under Guard.
    size_t Next = 0;
    size_t Finished = 0;
};
