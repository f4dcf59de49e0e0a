// PLTmemory.cpp - blocks of memory mapped from the system on their own, and the heap's freed
// pages given back on a thread of their own.
#include "PLTmemory.h"

#include "PLTerror.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>

void* PLTmapMemory(size_t count) {
    void* block = ::mmap(nullptr, count, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        PLTsetLastErrorFromErrno(errno);
        return nullptr;
    }
    return block;
}

void* PLTremapMemory(void* block, size_t count, size_t newCount) {
    // The kernel moves the pages themselves when the block cannot grow where it is.
    void* moved = ::mremap(block, count, newCount, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
        PLTsetLastErrorFromErrno(errno);
        return nullptr;
    }
    return moved;
}

void PLTunmapMemory(void* block, size_t count) {
    if (block) {
        ::munmap(block, count);
    }
}

bool PLTgiveBackLargeBlocks(size_t threshold) {
    // Set once, the threshold no longer follows the blocks freed.
    return ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(threshold)) == 1;
}

namespace {

/// What the give-back thread and its callers share. Never destroyed: the detached thread waits on
/// it until the process ends, past every static destructor.
struct GiveBack {
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Started = false;
    /// A give-back was asked for and has not started yet.
    bool Asked = false;
    /// A give-back has started, at Last.
    bool Done = false;
    std::chrono::steady_clock::time_point Last;
    std::chrono::milliseconds Interval{PLTfreedMemoryGiveBackMilliseconds};
    std::atomic<uint64_t> Count{0};
};

GiveBack& giveBack() {
    static GiveBack* const Instance = new GiveBack;
    return *Instance;
}

void* giveBackThread(void*) {
    GiveBack& state = giveBack();
    std::unique_lock<std::mutex> lock(state.Mutex);
    for (;;) {
        if (!state.Asked) {
            state.Wake.wait(lock);
            continue;
        }
        if (state.Done) {
            // Looked at again after every wake: the interval may have changed meanwhile.
            const auto due = state.Last + state.Interval;
            if (std::chrono::steady_clock::now() < due) {
                state.Wake.wait_until(lock, due);
                continue;
            }
        }
        state.Asked = false;
        state.Done = true;
        state.Last = std::chrono::steady_clock::now();
        lock.unlock();
        // Walks every arena and hands back the whole pages inside free chunks, not only the top
        // of the main heap, which blocks still in use keep from shrinking.
        ::malloc_trim(0);
        state.Count.fetch_add(1);
        lock.lock();
    }
    return nullptr;
}

/// Starts the give-back thread, detached; false with the last error set when it could not be.
bool startGiveBackThread() {
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error != 0) {
        return PLTfail(error);
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    error = pthread_create(&thread, &attributes, giveBackThread, nullptr);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        return PLTfail(error);
    }
    return true;
}

} // namespace

bool PLTgiveBackFreedMemorySoon() {
    GiveBack& state = giveBack();
    std::lock_guard<std::mutex> guard(state.Mutex);
    state.Asked = true;
    if (!state.Started) {
        state.Started = startGiveBackThread();
        if (!state.Started) {
            return false;
        }
    }
    state.Wake.notify_one();
    return true;
}

uint64_t PLTfreedMemoryGiveBacks() { return giveBack().Count.load(); }

void PLTsetFreedMemoryGiveBackInterval(uint32_t milliseconds) {
    GiveBack& state = giveBack();
    std::lock_guard<std::mutex> guard(state.Mutex);
    state.Interval = std::chrono::milliseconds(milliseconds);
    state.Wake.notify_one();
}
