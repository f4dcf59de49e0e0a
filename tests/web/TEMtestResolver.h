// TEMtestResolver.h - a look-up of host names that the host-name tests control.
#pragma once

#include "COLerror.h"
#include "COLstring.h"
#include "TEMhostNameCache.h"

#include <condition_variable>
#include <mutex>
#include <string>

// Counts its look-ups and answers with the name it is given (an empty name fails the look-up);
// held, it waits until released.
class TEMtestResolver {
public:
    explicit TEMtestResolver(std::string name, bool held = false) : Name(std::move(name)), Held(held) {}

    TEMhostNameCache::Resolver function() {
        return [this](uint32_t) {
            std::unique_lock<std::mutex> locked(Lock);
            ++Calls;
            Changed.wait(locked, [this] { return !Held; });
            if (Name.empty()) {
                throw COLerror("Could not resolve IP Address", 0x80000101);
            }
            return COLstring(Name.data(), 0, static_cast<uint32_t>(Name.size()));
        };
    }
    void release() {
        std::lock_guard<std::mutex> locked(Lock);
        Held = false;
        Changed.notify_all();
    }
    int calls() {
        std::lock_guard<std::mutex> locked(Lock);
        return Calls;
    }

private:
    std::mutex Lock;
    std::condition_variable Changed;
    std::string Name;
    bool Held;
    int Calls = 0;
};
