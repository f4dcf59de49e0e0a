// TSLtemplateCache.cpp - the process's parsed template files.
#include "TSLtemplateCache.h"

#include "COLdateTime.h"
#include "FILbinaryFile.h"
#include "FILfilePath.h"
#include "FILfileState.h"
#include "TSLdocumentRoot.h"
#include "TSLdocumentTemplate.h"
#include "TSLsink.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
    std::shared_ptr<TSLdocumentRoot> Root;
    FILfileState Stamp;
    /// When the file was last looked at.
    Clock::time_point CheckedAt;
};

struct Cache {
    std::mutex Lock;
    std::unordered_map<std::string, Entry> Entries;
};

Cache& cache() {
    static Cache* const pCache = new Cache; // never destroyed: a get during exit still works
    return *pCache;
}

std::atomic<int64_t>& clockOffset() {
    static std::atomic<int64_t> offset{0};
    return offset;
}

Clock::time_point now() { return Clock::now() + Clock::duration(clockOffset().load()); }

std::shared_ptr<TSLdocumentRoot> read(const COLstring& fileName, const FILfileState& stamp) {
    auto root = std::make_shared<TSLdocumentRoot>();
    FILfilePath path;
    path.setFileName(fileName.c_str());
    COLstring directory;
    path.fullDirectory(directory);
    root->setLocation(directory, fileName);
    {
        TSLsink reader(*root, fileName);
        FILbinaryFile file(fileName, FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, &reader);
        file.writeAll(1024);
    }
    root->setLastWriteTime(COLdateTime(COLfileTime{stamp.LastWrite}));
    root->rootTemplate().setDocumentRoot(root.get());
    return root;
}

} // namespace

std::shared_ptr<TSLdocumentRoot> TSLtemplateCache::get(const COLstring& fileName) {
    Cache& table = cache();
    std::lock_guard<std::mutex> lock(table.Lock);
    const std::string key(fileName.c_str(), fileName.size());
    const Clock::time_point checkedAt = now();
    const auto found = table.Entries.find(key);
    if (found != table.Entries.end() && checkedAt - found->second.CheckedAt < RecheckInterval) {
        return found->second.Root;
    }
    FILfileState stamp;
    const bool exists = FILfileState::of(fileName, stamp);
    if (found != table.Entries.end()) {
        found->second.CheckedAt = checkedAt;
        if (!exists || found->second.Stamp == stamp) {
            return found->second.Root;
        }
        table.Entries.erase(found);
    }
    // Stamped before reading: a file changed during the read is read again next time.
    std::shared_ptr<TSLdocumentRoot> root = read(fileName, stamp);
    table.Entries[key] = Entry{root, stamp, checkedAt};
    return root;
}

void TSLtemplateCache::clear() {
    Cache& table = cache();
    std::unordered_map<std::string, Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(table.Lock);
        dropped.swap(table.Entries);
    }
    // The roots go outside the lock.
}

void TSLtemplateCache::advanceClock(std::chrono::steady_clock::duration by) { clockOffset() += by.count(); }
