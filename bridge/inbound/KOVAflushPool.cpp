// KOVAflushPool.cpp - the writers' file work done at once on a few threads shared by the process.
#include "KOVAflushPool.h"

#include <algorithm>
#include <system_error>

KOVAflushPool& KOVAflushPool::shared() {
    static KOVAflushPool* const Pool =
        new KOVAflushPool(std::min(std::max(std::thread::hardware_concurrency(), 1u), MaxSharedThreads));
    return *Pool;
}

KOVAflushPool::KOVAflushPool(uint32_t threadCount) : MaxThreads(threadCount) {}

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
    if (count == 1) {
        task(0);
        return;
    }
    Round round;
    round.Task = &task;
    round.Count = count;
    std::unique_lock<std::mutex> guard(Guard);
    Open.push_back(&round);
    const size_t helpers = std::min<size_t>(count - 1, MaxThreads);
    try {
        while (Threads.size() < helpers) {
            Threads.emplace_back([this] { run(); });
        }
    } catch (const std::system_error&) {
        // Fewer helpers: the caller does the rest itself.
    }
    // Every thread woken beyond the tasks would only queue on the guard.
    for (size_t woken = 0; woken < helpers && woken < Threads.size(); ++woken) {
        Wake.notify_one();
    }
    while (round.Next < round.Count) {
        const size_t index = round.Next++;
        if (round.Next == round.Count) {
            Open.erase(std::find(Open.begin(), Open.end(), &round));
        }
        runOne(round, index, guard);
    }
    round.Done.wait(guard, [&round] { return round.Finished == round.Count; });
}

size_t KOVAflushPool::threadCount() {
    std::lock_guard<std::mutex> guard(Guard);
    return Threads.size();
}

void KOVAflushPool::run() {
    std::unique_lock<std::mutex> guard(Guard);
    for (;;) {
        Wake.wait(guard, [this] { return Ending || !Open.empty(); });
        if (Ending) {
            return;
        }
        Round& round = *Open.front();
        const size_t index = round.Next++;
        if (round.Next == round.Count) {
            Open.pop_front();
        }
        runOne(round, index, guard);
    }
}

void KOVAflushPool::runOne(Round& round, size_t index, std::unique_lock<std::mutex>& guard) {
    guard.unlock();
    (*round.Task)(index);
    guard.lock();
    // Told under the guard: the caller may end the round as soon as it sees the count.
    if (++round.Finished == round.Count) {
        round.Done.notify_all();
    }
}
