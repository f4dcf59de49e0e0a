// TSLtemplateCache.cpp - the process's parsed template files.
#include "TSLtemplateCache.h"

#include "COLdateTime.h"
#include "FILbinaryFile.h"
#include "FILfilePath.h"
#include "FILfileState.h"
#include "FILfileWatcher.h"
#include "TSLdocumentRoot.h"
#include "TSLdocumentTemplate.h"
#include "TSLsink.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct Entry {
    std::shared_ptr<TSLdocumentRoot> Root;
    FILfileState Stamp;
    /// Tells when the file is no longer in the state Stamp.
    std::shared_ptr<const FILfileWatch> Watch;
};

struct Cache {
    std::mutex Lock;
    std::unordered_map<std::string, Entry> Entries;
};

Cache& cache() {
    static Cache* const pCache = new Cache; // never destroyed: a get during exit still works
    return *pCache;
}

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
    const auto found = table.Entries.find(key);
    if (found != table.Entries.end() && !found->second.Watch->changed()) {
        return found->second.Root;
    }
    FILfileState stamp;
    const bool exists = FILfileState::of(fileName, stamp);
    if (found != table.Entries.end()) {
        if (!exists || found->second.Stamp == stamp) {
            // Gone, or changed back: watched anew from the state it was read in.
            found->second.Watch = FILfileWatcher::watch(fileName, found->second.Stamp);
            return found->second.Root;
        }
        table.Entries.erase(found);
    }
    // Stamped before reading: a file changed during the read is read again after the next pass.
    std::shared_ptr<TSLdocumentRoot> root = read(fileName, stamp);
    table.Entries[key] = Entry{root, stamp, FILfileWatcher::watch(fileName, stamp)};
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
