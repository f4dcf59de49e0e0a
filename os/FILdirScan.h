// FILdirScan.h - one unsorted pass over a directory, for a caller that lists a large one often.
//
// Each entry is described relative to the open directory, with no access check: the cost of a
// pass is one status call per entry. An entry removed during the pass is left out.
//
//   FILscanDirectory("incoming/", [&](const FILscannedEntry& entry) { ... });
#pragma once

#include "COLstring.h"
#include "FILfileState.h"

#include <cstdint>
#include <functional>

/// What a pass tells of one entry; a symbolic link is described by its target.
struct FILscannedEntry {
    /// The name alone, without the directory.
    COLstring Name;
    /// A directory, or a link to one.
    bool IsDirectory = false;
    /// The birth time where the file system keeps one, else the last write, as a raw file time
    /// (100-ns ticks since 1601, UTC).
    uint64_t Created = 0;
    /// The file number, size and last write.
    FILfileState State;
};

/// Calls visit with each entry of the directory ("." and ".." never), in no order. False when
/// the directory does not exist; other failures throw the system error "Listing <directory>
/// failed". Errors of visit pass on.
bool FILscanDirectory(const COLstring& directory, const std::function<void(const FILscannedEntry&)>& visit);
