// TSLtemplateCache.h - the process's parsed template files, read again when a file changes.
//
//   std::shared_ptr<TSLdocumentRoot> root = TSLtemplateCache::get("/srv/pages/Clients.tsl");
//
// Keyed by the file name exactly as given (two spellings of one file are two entries). A cached
// file is looked at by the file watcher (FILfileWatcher) about once a second, off the thread that
// asks; until it has changed the cached root is handed out without a system call, so a template
// included once per table row costs nothing but its rendering. When the file's last write time
// (to the file system's precision), its size or its file number has changed, it is read again;
// when it is gone, the cached copy goes on being served.
// A file that fails to read leaves nothing cached. Roots are shared: one handed out stays valid
// as long as its holder keeps it, even after the cache has dropped it.
#pragma once

#include "COLstring.h"

#include <memory>

class TSLdocumentRoot;

class TSLtemplateCache {
public:
    TSLtemplateCache() = delete;

    /// The document root of that file, read (or read again) as needed: the file's bytes go
    /// through a TSLsink in pieces of 1,024 bytes, then the root template is handed the root,
    /// which registers the file's templates. The errors of opening and reading the file and of
    /// the reader pass on.
    static std::shared_ptr<TSLdocumentRoot> get(const COLstring& fileName);
    /// Drops every cached document root.
    static void clear();
};
