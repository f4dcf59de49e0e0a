// TSLtemplateCache.cpp - the process's parsed template files.
#include "TSLtemplateCache.h"

#include "COLdateTime.h"
#include "FILbinaryFile.h"
#include "FILdirEnumerator.h"
#include "FILfilePath.h"
#include "TSLdocumentRoot.h"
#include "TSLdocumentTemplate.h"
#include "TSLsink.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

/// What tells one version of a file from another.
struct FileStamp {
    uint64_t WriteTicks = 0;
    uint64_t Size = 0;
    COLdateTime WriteTime;
};

struct Entry {
    std::shared_ptr<TSLdocumentRoot> Root;
    FileStamp Stamp;
};

struct Cache {
    std::mutex Lock;
    std::unordered_map<std::string, Entry> Entries;
};

Cache& cache() {
    static Cache* const pCache = new Cache; // never destroyed: a get during exit still works
    return *pCache;
}

/// The file's stamp; false when there is no such file. The listing matches names loosely
/// (case and wildcards), so only the entry of exactly that name counts.
bool findFile(const COLstring& fileName, FileStamp& stamp) {
    const char* const text = fileName.c_str();
    const char* const slash = std::strrchr(text, '/');
    const char* const name = slash ? slash + 1 : text;
    FILdirEnumerator entries(fileName, false);
    COLstring found;
    while (entries.getFile(found)) {
        if (std::strcmp(found.c_str(), name) == 0 && !entries.isDirectory()) {
            stamp.WriteTicks = entries.lastWriteFileTime().Ticks;
            stamp.Size = entries.fileSize();
            stamp.WriteTime = entries.lastWriteTime();
            return true;
        }
    }
    return false;
}

std::shared_ptr<TSLdocumentRoot> read(const COLstring& fileName, const FileStamp& stamp) {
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
    root->setLastWriteTime(stamp.WriteTime);
    root->rootTemplate().setDocumentRoot(root.get());
    return root;
}

} // namespace

std::shared_ptr<TSLdocumentRoot> TSLtemplateCache::get(const COLstring& fileName) {
    Cache& table = cache();
    std::lock_guard<std::mutex> lock(table.Lock);
    const std::string key(fileName.c_str(), fileName.size());
    FileStamp stamp;
    const bool exists = findFile(fileName, stamp);
    const auto found = table.Entries.find(key);
    if (found != table.Entries.end()) {
        const FileStamp& cached = found->second.Stamp;
        if (!exists || (cached.WriteTicks == stamp.WriteTicks && cached.Size == stamp.Size)) {
            return found->second.Root;
        }
        table.Entries.erase(found);
    }
    // Stamped before reading: a file changed during the read is read again next time.
    std::shared_ptr<TSLdocumentRoot> root = read(fileName, stamp);
    table.Entries[key] = Entry{root, stamp};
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
