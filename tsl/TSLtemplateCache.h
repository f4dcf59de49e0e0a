// TSLtemplateCache.h - the process's parsed template files, read again when a file changes.
//
//   std::shared_ptr<TSLdocumentRoot> root = TSLtemplateCache::get("/srv/pages/Clients.tsl");
//
// Keyed by the file name exactly as given (two spellings of one file are two entries). A cached
// file is looked at (one status call of that name, no directory listing) at most once per
// RecheckInterval; between those looks the cached root is handed out as it is, so a template
// included once per table row costs nothing but its rendering. When the file's last write time
// (to the file system's precision), its size or its file number has changed, it is read again;
// when it is gone, the cached copy goes on being served.
// A file that fails to read leaves nothing cached. Roots are shared: one handed out stays valid
// as long as its holder keeps it, even after the cache has dropped it.
#pragma once

#include "COLstring.h"

#include <chrono>
#include <memory>

class TSLdocumentRoot;

class TSLtemplateCache {
public:
    TSLtemplateCache() = delete;

    /// How long a cached file goes without being looked at: an edited template shows within it.
    static constexpr std::chrono::seconds RecheckInterval{1};

    /// The document root of that file, read (or read again) as needed: the file's bytes go
    /// through a TSLsink in pieces of 1,024 bytes, then the root template is handed the root,
    /// which registers the file's templates. The errors of opening and reading the file and of
    /// the reader pass on.
    static std::shared_ptr<TSLdocumentRoot> get(const COLstring& fileName);
    /// Drops every cached document root.
    static void clear();
    /// Moves the cache's clock forward, so tests see a file looked at again without waiting.
    static void advanceClock(std::chrono::steady_clock::duration by);
};
