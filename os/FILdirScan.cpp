// FILdirScan.cpp - one unsorted pass over a directory.
#include "FILdirScan.h"

#include "COLerror.h"
#include "PLTerror.h"
#include "PLTfileSystem.h"

#include <cstring>

namespace {

// Overwrites all four fields of entry, so one object can serve a whole pass without carrying
// anything over from the previous entry.
void fill(const PLTfindData& data, FILscannedEntry& entry) {
    entry.Name = COLstring(data.Name.c_str(), 0, static_cast<uint32_t>(data.Name.size()));
    entry.IsDirectory = (data.Attributes & PLT_FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.Created = data.CreationTime;
    // The values follow the field order of FILfileState: Id, Size, LastWrite. All three are
    // uint64_t, so a swapped pair would still compile.
    entry.State = FILfileState{data.FileId, data.Size, data.LastWriteTime};
}

/// False when the directory that could not be listed does not exist; throws otherwise.
bool failed(const COLstring& directory) {
    if (PLTlastError() == PLT_ERROR_FILE_NOT_FOUND) {
        return false;
    }
    const COLstring text = "Listing " + directory + " failed";
    COLthrowSystemError(text.c_str(), __LINE__, __FILE__);
}

} // namespace

// The same two objects are refilled for each entry, so visit and screen must copy whatever they
// want to keep after they return.
bool FILscanDirectory(const COLstring& directory, const std::function<void(const FILscannedEntry&)>& visit,
                      const std::function<bool(const FILlistedEntry&)>& screen) {
    FILscannedEntry entry;
    FILlistedEntry listed;
    // Stays empty when no screen was given; a wrapper made regardless would call an empty
    // std::function, which throws std::bad_function_call.
    std::function<bool(const PLTlistedEntry&)> screenListed;
    if (screen) {
        screenListed = [&](const PLTlistedEntry& found) {
            listed.Name = COLstring(found.Name, 0, static_cast<uint32_t>(std::strlen(found.Name)));
            listed.FileId = found.FileId;
            listed.IsFile = found.IsFile;
            listed.IsDirectory = found.IsDirectory;
            return screen(listed);
        };
    }
    const bool done = PLTlistDirectory(
        directory.c_str(),
        [&](const PLTfindData& data) {
            fill(data, entry);
            visit(entry);
        },
        screenListed);
    // failed runs only after an unsuccessful listing and either returns false or throws, so false
    // here means a missing directory.
    return done || failed(directory);
}

bool FILlistDirectoryEntries(const COLstring& directory, std::vector<FILlistedEntry>& entries) {
    entries.clear();
    const bool done = PLTlistDirectory(
        directory.c_str(), [](const PLTfindData&) {},
        [&](const PLTlistedEntry& found) {
            entries.push_back(
                FILlistedEntry{COLstring(found.Name, 0, static_cast<uint32_t>(std::strlen(found.Name))),
                               found.FileId, found.IsFile, found.IsDirectory});
            return false; // recorded, never described
        });
    if (done) {
        return true;
    }
    // Drops a partly filled list before failed can throw, so entries is empty on both failure
    // paths.
    entries.clear();
    return failed(directory);
}

// Leaves entry untouched when it returns false, since fill runs only after the lookup succeeds.
bool FILscanEntry(const COLstring& path, FILscannedEntry& entry) {
    PLTfindData data;
    if (!PLTgetFileAttributes(path.c_str(), data, false)) {
        return false;
    }
    fill(data, entry);
    return true;
}
