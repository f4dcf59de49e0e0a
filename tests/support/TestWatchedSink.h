// TestWatchedSink.h - a sink that tests watch while another thread fills it.
#pragma once

#include "COLsink.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

class WatchedSink : public COLsink {
public:
    uint32_t write(const void* data, uint32_t count) override {
        std::lock_guard<std::mutex> lock(Mutex);
        Text.append(static_cast<const char*>(data), count);
        Changed.notify_all();
        return count;
    }
    /// Waits until the text holds the part; false when it never came. Generous: the machine may
    /// be loaded, and the sanitizers slow everything down.
    bool waitFor(const std::string& part, std::chrono::seconds patience = std::chrono::seconds(120)) {
        std::unique_lock<std::mutex> lock(Mutex);
        return Changed.wait_for(lock, patience, [&] { return Text.find(part) != std::string::npos; });
    }
    std::string text() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Text;
    }

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    std::string Text;
};
