// FILfileState.cpp - one state of one file: which file it is, its size and its last write.
#include "FILfileState.h"

#include "PLTfileSystem.h"

bool FILfileState::of(const COLstring& path, FILfileState& state) {
    PLTfindData data;
    // Only the status: an access check would cost a call for nothing.
    if (!PLTgetFileAttributes(path.c_str(), data, false)) {
        return false;
    }
    state.Id = data.FileId;
    state.Size = data.Size;
    state.LastWrite = data.LastWriteTime;
    return true;
}
