// KOVAflushPool.cpp - many staged files flushed at once.
#include "KOVAflushPool.h"

#include <cerrno>

KOVAflushPool::KOVAflushPool(uint32_t threadCount) {
    for (uint32_t index = 0; index < threadCount; ++index) {
        Threads.emplace_back([this] { run(); });
    }
}

KOVAflushPool::~KOVAflushPool() {
    {
        std::lock_guard<std::mutex> guard(Guard);
        Ending = true;
    }
    Wake.notify_all();
    for (std::thread& thread : Threads) {
        thread.join();
    }
}

void KOVAflushPool::flushAll(std::vector<PLTstagedFile*>& files, std::vector<int>& errors) {
    errors.assign(files.size(), 0);
    if (files.empty()) {
        return;
    }
    uint64_t round;
    {
        std::lock_guard<std::mutex> guard(Guard);
        Files = &files;
        Errors = &errors;
        Next = 0;
        Finished = 0;
        round = ++Round;
    }
    if (files.size() > 1) {
        Wake.notify_all();
    }
    work(round);
    std::unique_lock<std::mutex> guard(Guard);
    Done.wait(guard, [&] { return Finished == files.size(); });
    Files = nullptr;
    Errors = nullptr;
}

void KOVAflushPool::run() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> guard(Guard);
    for (;;) {
        Wake.wait(guard, [&] { return Ending || (Round != seen && Files != nullptr); });
        if (Ending) {
            return;
        }
        seen = Round;
        guard.unlock();
        work(seen);
        guard.lock();
    }
}

void KOVAflushPool::work(uint64_t round) {
    for (;;) {
        PLTstagedFile* file;
        size_t index;
        {
            std::lock_guard<std::mutex> guard(Guard);
            if (Round != round || Files == nullptr || Next == Files->size()) {
                return;
            }
            index = Next++;
            file = (*Files)[index];
        }
        const int error = PLTflushStagedFile(*file) ? 0 : errno;
        std::lock_guard<std::mutex> guard(Guard);
        (*Errors)[index] = error;
        if (++Finished == Files->size()) {
            Done.notify_all();
        }
    }
}
