// TEMfileCache.h - what the web server makes from its own files (a page's text, a data file's
// records), kept until the file changes.
//
//   static TEMfileCache& pages = *new TEMfileCache;
//   std::shared_ptr<const PageText> text = pages.get<PageText>(path, readPage);
//
// Keyed by the path as given. A cached file is looked at by the file watcher (FILfileWatcher)
// about once a second, off the thread that asks; until it has changed or gone the cached value is
// handed out without a system call. When the file's number, size or last write time has changed,
// or it is gone, the value is made again by the reader. Values are shared and never changed: one
// handed out stays valid as long as its holder keeps it. Safe from any thread: the reader runs
// under the cache's lock, so a file is read once however many requests ask for it at the same time.
#pragma once

#include "COLstring.h"
#include "FILfileState.h"
#include "FILfileWatch.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class TEMfileCache {
public:
    /// The value made from the file at path: the cached one, or, when there is none or the file
    /// has changed, what read answers, which is kept unless it is null. The reader's errors
    /// pass on and leave nothing cached for that path.
    template <class Value>
    std::shared_ptr<const Value>
    get(const COLstring& path, const std::function<std::shared_ptr<const Value>(const COLstring&)>& read) {
        return std::static_pointer_cast<const Value>(
            find(path, [&read](const COLstring& name) { return std::shared_ptr<const void>(read(name)); }));
    }
    /// Drops every cached value.
    void clear();

private:
    using Reader = std::function<std::shared_ptr<const void>(const COLstring&)>;
    /// get without its type.
    std::shared_ptr<const void> find(const COLstring& path, const Reader& read);

    struct Entry {
        std::shared_ptr<const void> Value;
        FILfileState Stamp;
        /// Tells when the file is no longer in the state Stamp.
        std::shared_ptr<const FILfileWatch> Watch;
    };
    std::mutex Lock;
    std::unordered_map<std::string, Entry> Entries;
};
