// KMSreadySink.cpp - the simulator's output: passed on to standard output, watched for "READY".
#include "KMSreadySink.h"

#include <chrono>
#include <cstdio>

// Copies the child's output to standard output and cuts it into lines until one reads READY. The
// writer, the end mark and the waits share two flags under one mutex; both flags only ever turn
// true, and setting either wakes the waiters.
uint32_t KMSreadySink::write(const void* data, uint32_t count) {
    std::fwrite(data, 1, count, stdout);
    std::fflush(stdout);
    const char* bytes = static_cast<const char*>(data);
    std::lock_guard<std::mutex> guard(Mutex);
    for (uint32_t i = 0; i < count && !Ready; ++i) {
        // Line outlives the call, so READY arriving as "REA" and then "DY\n" still matches.
        if (bytes[i] == '\n') {
            Ready = Line == "READY" || Line == "READY\r";
            Line.clear();
        } else if (Line.size() < 16) {
            // Characters past the 16th are dropped; a line that long cannot match anyway.
            Line += bytes[i];
        }
    }
    if (Ready) {
        Changed.notify_all();
    }
    return count;
}

void KMSreadySink::flush() { std::fflush(stdout); }

void KMSreadySink::markEnded() {
    std::lock_guard<std::mutex> guard(Mutex);
    Ended = true;
    Changed.notify_all();
}

bool KMSreadySink::waitForReady(int seconds) {
    std::unique_lock<std::mutex> lock(Mutex);
    Changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return Ready || Ended; });
    // An end wins even when READY came first.
    return Ready && !Ended;
}

bool KMSreadySink::waitForEnd(int seconds) {
    std::unique_lock<std::mutex> lock(Mutex);
    return Changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return Ended; });
}

bool KMSreadySink::hasEnded() {
    std::lock_guard<std::mutex> guard(Mutex);
    return Ended;
}
