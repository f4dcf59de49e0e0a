// FILfileState.h - one state of one file: which file it is, its size and its last write.
//
// Two states are equal when the same file (by its number on the file system) has the same size and
// last write time: a file written since, or another file made under the same name, differs.
//
//   FILfileState before;
//   FILfileState::of(path, before);
//   ... read the file ...
//   FILfileState after;
//   bool unchanged = FILfileState::of(path, after) && after == before;
#pragma once

#include "COLstring.h"

#include <cstdint>

struct FILfileState {
    /// The file's number on its file system (the inode).
    uint64_t Id = 0;
    /// The size in bytes.
    uint64_t Size = 0;
    /// The last write time as the platform's raw file time (100-ns ticks since 1601, UTC).
    uint64_t LastWrite = 0;

    bool operator==(const FILfileState& other) const {
        return Id == other.Id && Size == other.Size && LastWrite == other.LastWrite;
    }
    bool operator!=(const FILfileState& other) const { return !(*this == other); }

    /// The state of the file at path (followed through a link); false, state untouched, when
    /// nothing can be found there. Never throws.
    static bool of(const COLstring& path, FILfileState& state);
};
