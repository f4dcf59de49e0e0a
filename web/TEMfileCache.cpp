// TEMfileCache.cpp - what the web server makes from its own files, kept until the file changes.
#include "TEMfileCache.h"

#include "FILfileWatcher.h"

std::shared_ptr<const void> TEMfileCache::find(const COLstring& path, const Reader& read) {
    std::lock_guard<std::mutex> lock(Lock);
    const std::string key(path.c_str(), path.size());
    const auto found = Entries.find(key);
    if (found != Entries.end() && !found->second.Watch->changed() && !found->second.Watch->gone()) {
        return found->second.Value;
    }
    FILfileState stamp;
    const bool exists = FILfileState::of(path, stamp);
    if (found != Entries.end()) {
        if (exists && found->second.Stamp == stamp) {
            // Changed back, or back after being gone: watched anew.
            found->second.Watch = FILfileWatcher::watch(path, stamp);
            return found->second.Value;
        }
        Entries.erase(found);
    }
    // Stamped before reading: a file changed during the read is read again after the next pass.
    std::shared_ptr<const void> value = read(path);
    if (value && exists) {
        Entries[key] = Entry{value, stamp, FILfileWatcher::watch(path, stamp)};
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
