// FILdirScan.cpp - one unsorted pass over a directory.
#include "FILdirScan.h"

#include "COLerror.h"
#include "PLTerror.h"
#include "PLTfileSystem.h"

bool FILscanDirectory(const COLstring& directory, const std::function<void(const FILscannedEntry&)>& visit) {
    FILscannedEntry entry;
    const bool listed = PLTlistDirectory(directory.c_str(), [&](const PLTfindData& data) {
        entry.Name = COLstring(data.Name.c_str(), 0, static_cast<uint32_t>(data.Name.size()));
        entry.IsDirectory = (data.Attributes & PLT_FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.Created = data.CreationTime;
        entry.State = FILfileState{data.FileId, data.Size, data.LastWriteTime};
        visit(entry);
    });
    if (listed) {
        return true;
    }
    if (PLTlastError() == PLT_ERROR_FILE_NOT_FOUND) {
        return false;
    }
    const COLstring text = "Listing " + directory + " failed";
    COLthrowSystemError(text.c_str(), __LINE__, __FILE__);
}
