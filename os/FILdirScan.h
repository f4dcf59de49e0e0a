// FILdirScan.h - one unsorted pass over a directory, for a caller that lists a large one often.
//
// Each entry is described relative to the open directory, with no access check: the cost of a
// pass is one status call per entry the caller's screen lets through. An entry removed during the
// pass is left out.
//
//   FILscanDirectory("incoming/", [&](const FILscannedEntry& entry) { ... });
#pragma once

#include "COLstring.h"
#include "FILfileState.h"

#include <cstdint>
#include <functional>
#include <vector>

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

/// What the directory itself tells of an entry, before the entry is described.
struct FILlistedEntry {
    /// The name alone.
    COLstring Name;
    /// The file number the directory records (for a plain file, its State.Id).
    uint64_t FileId = 0;
    /// Recorded as a plain file.
    bool IsFile = false;
    /// Recorded as a directory (a link to one is not).
    bool IsDirectory = false;
};

/// Calls visit with each entry of the directory ("." and ".." never), in no order. When screen is
/// given, it sees each entry first, and only those it returns true for are described (one status
/// call each) and visited. False when the directory does not exist; other failures throw the
/// system error "Listing <directory> failed". Errors of visit and screen pass on.
bool FILscanDirectory(const COLstring& directory, const std::function<void(const FILscannedEntry&)>& visit,
                      const std::function<bool(const FILlistedEntry&)>& screen = nullptr);

/// Fills entries with what the directory records of each entry ("." and ".." never), in no
/// order, with no status call: what a pass's screen sees, for a caller that screens the same
/// listing more than once. False when the directory does not exist (entries then empty); other
/// failures throw as FILscanDirectory does.
bool FILlistDirectoryEntries(const COLstring& directory, std::vector<FILlistedEntry>& entries);

/// Describes the one entry at path as a pass would; false when nothing is there. Never throws.
bool FILscanEntry(const COLstring& path, FILscannedEntry& entry);
