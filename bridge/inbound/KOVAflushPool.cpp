// KOVAflushPool.cpp - a batch's file work done at once on a few threads.
#include "KOVAflushPool.h"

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

void KOVAflushPool::runAll(size_t count, const std::function<void(size_t)>& task) {
    if (count == 0) {
        return;
    }
    uint64_t round;
    {
        std::lock_guard<std::mutex> guard(Guard);
        Task = &task;
        Count = count;
        Next = 0;
        Finished = 0;
        round = ++Round;
    }
    // The caller takes a task too; every thread woken beyond the tasks would only queue on the
    // guard.
    for (size_t woken = 1; woken < count && woken <= Threads.size(); ++woken) {
        Wake.notify_one();
    }
    work(round);
    std::unique_lock<std::mutex> guard(Guard);
    Done.wait(guard, [&] { return Finished == count; });
    Task = nullptr;
}

void KOVAflushPool::run() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> guard(Guard);
    for (;;) {
        Wake.wait(guard, [&] { return Ending || (Round != seen && Task != nullptr); });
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
        const std::function<void(size_t)>* task;
        size_t index;
        {
            std::lock_guard<std::mutex> guard(Guard);
            if (Round != round || Task == nullptr || Next == Count) {
                return;
            }
            index = Next++;
            task = Task;
        }
        (*task)(index);
        std::lock_guard<std::mutex> guard(Guard);
        if (++Finished == Count) {
            Done.notify_all();
        }
    }
}
