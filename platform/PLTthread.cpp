// PLTthread.cpp - system threads known by handle, the calling thread's id, sleeping.
#include "PLTthread.h"

#include "PLTerror.h"
#include "PLThandle.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace {

// What the creator and the thread share. The thread keeps its own reference, so closing the
// handle while it runs is harmless.
struct ThreadRecord {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Resumed = false;
    bool Closed = false; // the handle went before the thread was resumed: it never runs
    bool Ended = false;
    uint32_t ExitCode = PLT_STILL_ACTIVE;
    PLTthreadFunction Function = nullptr;
    void* Argument = nullptr;
};

struct ThreadTable {
    std::mutex Mutex;
    std::unordered_map<uint32_t, std::shared_ptr<ThreadRecord>> Threads;
};

// Never destroyed: a thread still running at exit may yet look its handle up.
ThreadTable& table() {
    static ThreadTable* Table = new ThreadTable;
    return *Table;
}

std::shared_ptr<ThreadRecord> find(uint32_t handle) {
    ThreadTable& threads = table();
    std::lock_guard<std::mutex> lock(threads.Mutex);
    auto found = threads.Threads.find(handle);
    if (found == threads.Threads.end()) {
        PLTsetLastErrorFromErrno(EBADF);
        return nullptr;
    }
    return found->second;
}

void* threadEntry(void* argument) {
    std::unique_ptr<std::shared_ptr<ThreadRecord>> holder(
        static_cast<std::shared_ptr<ThreadRecord>*>(argument));
    std::shared_ptr<ThreadRecord> record = *holder;
    holder.reset();
    {
        std::unique_lock<std::mutex> lock(record->Mutex);
        record->Changed.wait(lock, [&] { return record->Resumed || record->Closed; });
        if (!record->Resumed) {
            return nullptr;
        }
    }
    const uint32_t exitCode = record->Function(record->Argument);
    {
        std::lock_guard<std::mutex> lock(record->Mutex);
        record->Ended = true;
        record->ExitCode = exitCode;
    }
    record->Changed.notify_all();
    return nullptr;
}

// Rounds a requested stack size up to what pthread accepts; small requests get a floor that
// leaves room for the sanitizers' own use of the stack.
size_t stackBytes(uint32_t requested) {
    const size_t floor = 256 * 1024;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t bytes = std::max<size_t>(requested, floor);
    return (bytes + page - 1) / page * page;
}

} // namespace

uint32_t PLTcreateThread(PLTthreadFunction function, void* argument, uint32_t stackSize, bool suspended) {
    if (!function) {
        errno = EINVAL;
        PLTsetLastErrorFromErrno(EINVAL);
        return 0;
    }
    const uint32_t handle = PLTnewHandle();
    if (!handle) {
        errno = EAGAIN;
        PLTsetLastErrorFromErrno(EAGAIN);
        return 0;
    }
    auto record = std::make_shared<ThreadRecord>();
    record->Function = function;
    record->Argument = argument;
    record->Resumed = !suspended;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    int result = 0;
    if (stackSize != 0) {
        result = pthread_attr_setstacksize(&attributes, stackBytes(stackSize));
    }
    {
        // The table entry exists before the thread can look itself up.
        ThreadTable& threads = table();
        std::lock_guard<std::mutex> lock(threads.Mutex);
        threads.Threads.emplace(handle, record);
    }
    if (result == 0) {
        auto* holder = new std::shared_ptr<ThreadRecord>(record);
        pthread_t thread;
        result = pthread_create(&thread, &attributes, threadEntry, holder);
        if (result != 0) {
            delete holder;
        }
    }
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        ThreadTable& threads = table();
        {
            std::lock_guard<std::mutex> lock(threads.Mutex);
            threads.Threads.erase(handle);
        }
        PLTreleaseHandle(handle);
        errno = result;
        PLTsetLastErrorFromErrno(result);
        return 0;
    }
    return handle;
}

bool PLTresumeThread(uint32_t thread) {
    std::shared_ptr<ThreadRecord> record = find(thread);
    if (!record) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(record->Mutex);
        record->Resumed = true;
    }
    record->Changed.notify_all();
    return true;
}

uint32_t PLTwaitForThread(uint32_t thread, uint32_t milliseconds) {
    if (thread == PLT_CURRENT_THREAD) {
        // The calling thread cannot end while it waits for its own end.
        PLTsetLastErrorFromErrno(EDEADLK);
        return PLT_WAIT_FAILED;
    }
    std::shared_ptr<ThreadRecord> record = find(thread);
    if (!record) {
        return PLT_WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(record->Mutex);
    auto ended = [&] { return record->Ended; };
    if (milliseconds == PLT_INFINITE) {
        record->Changed.wait(lock, ended);
        return PLT_WAIT_OBJECT_0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    return record->Changed.wait_until(lock, deadline, ended) ? PLT_WAIT_OBJECT_0 : PLT_WAIT_TIMEOUT;
}

bool PLTgetExitCodeThread(uint32_t thread, uint32_t* code) {
    std::shared_ptr<ThreadRecord> record = find(thread);
    if (!record || !code) {
        if (record) {
            PLTsetLastErrorFromErrno(EINVAL);
        }
        return false;
    }
    std::lock_guard<std::mutex> lock(record->Mutex);
    *code = record->ExitCode;
    return true;
}

bool PLTcloseThread(uint32_t thread) {
    ThreadTable& threads = table();
    std::shared_ptr<ThreadRecord> record;
    {
        std::lock_guard<std::mutex> lock(threads.Mutex);
        auto found = threads.Threads.find(thread);
        if (found == threads.Threads.end()) {
            PLTsetLastErrorFromErrno(EBADF);
            return false;
        }
        record = std::move(found->second);
        threads.Threads.erase(found);
    }
    PLTreleaseHandle(thread);
    // A thread still suspended can no longer be resumed: it ends without running its function.
    {
        std::lock_guard<std::mutex> lock(record->Mutex);
        record->Closed = true;
    }
    record->Changed.notify_all();
    return true;
}

uint32_t PLTcurrentThread() { return PLT_CURRENT_THREAD; }

void PLTsleep(uint32_t milliseconds) {
    if (milliseconds == PLT_INFINITE) {
        for (;;) {
            pause();
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
