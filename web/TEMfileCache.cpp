// TEMfileCache.cpp - what the web server makes from its own files, kept until the file changes.
#include "TEMfileCache.h"

#include <atomic>
#include <cstdint>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int64_t>& clockOffset() {
    static std::atomic<int64_t> offset{0};
    return offset;
}

Clock::time_point now() { return Clock::now() + Clock::duration(clockOffset().load()); }

} // namespace

std::shared_ptr<const void> TEMfileCache::find(const COLstring& path, const Reader& read) {
    std::lock_guard<std::mutex> lock(Lock);
    const std::string key(path.c_str(), path.size());
    const Clock::time_point checkedAt = now();
    const auto found = Entries.find(key);
    if (found != Entries.end() && checkedAt - found->second.CheckedAt < RecheckInterval) {
        return found->second.Value;
    }
    FILfileState stamp;
    const bool exists = FILfileState::of(path, stamp);
    if (found != Entries.end()) {
        if (exists && found->second.Stamp == stamp) {
            found->second.CheckedAt = checkedAt;
            return found->second.Value;
        }
        Entries.erase(found);
    }
    // Stamped before reading: a file changed during the read is read again next time.
    std::shared_ptr<const void> value = read(path);
    if (value && exists) {
        Entries[key] = Entry{value, stamp, checkedAt};
    }
    return value;
}

void TEMfileCache::clear() {
    std::unordered_map<std::string, Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(Lock);
        dropped.swap(Entries);
    }
    // The values go outside the lock.
}

void TEMfileCache::advanceClock(Clock::duration by) { clockOffset() += by.count(); }
