// FILatomicFile.cpp - a whole file written in one step through the platform's whole-file writes.
#include "FILatomicFile.h"

#include "COLerror.h"
#include "FILfilePath.h"
#include "FILutils.h"
#include "PLTstateFiles.h"

#include <cerrno>
#include <string>

struct FILatomicFile::Member {
    COLstring Path;
    unsigned Permissions;
    std::string Content;

    /// Writes through place (PLTreplaceWholeFile or PLTcreateWholeFile); text opens the error.
    void put(bool (*place)(const std::string&, const std::string&, unsigned), const char* text) {
        const std::string path(Path.c_str(), Path.size());
        if (place(path, Content, Permissions)) {
            return;
        }
        // Copied at once, because the calls that follow may change errno.
        int error = errno;
        // Tried again only when the directory was missing and has now been made, and only once. If
        // the directory exists, ENOENT has another cause and is reported as it came.
        if (error == ENOENT && makeMissingDirectory()) {
            if (place(path, Content, Permissions)) {
                return;
            }
            error = errno;
        }
        COLstring description(text);
        description += Path;
        description += "': ";
        description += COLstrerror(error);
        throw COLerror(description, __LINE__, __FILE__, static_cast<uint32_t>(error));
    }

    /// Makes the target's directory when it is missing; false when it was there already.
    bool makeMissingDirectory() const {
        FILfilePath path;
        path.setFileName(Path.c_str());
        COLstring directory;
        path.fullDirectory(directory);
        // The existence test uses a copy without the trailing separator; FILmakeFullDir gets the
        // directory as fullDirectory gave it.
        COLstring bare(directory);
        FILremovePathSeparator(bare);
        if (FILfileExists(bare)) {
            return false;
        }
        FILmakeFullDir(directory, 0x1777);
        return true;
    }
};

const char* const FILatomicFile::TemporaryPrefix = PLTtemporaryFilePrefix;

FILatomicFile::FILatomicFile(const COLstring& path, unsigned permissions)
    : pMember(new Member{path, permissions, std::string()}) {
    COL_PRECONDITION(permissions <= 0777);
}

FILatomicFile::~FILatomicFile() = default;

// Successive writes are appended in order. A count of 0 returns before data is looked at.
uint32_t FILatomicFile::write(const void* data, uint32_t count) {
    if (count == 0) {
        return 0;
    }
    pMember->Content.append(static_cast<const char*>(data), count);
    return count;
}

// Content is not cleared afterwards, so later writes add to it and another commit writes the whole
// of it again. commitNew differs only in the platform call and the error text.
void FILatomicFile::commit() { pMember->put(PLTreplaceWholeFile, "Could not replace the file '"); }

void FILatomicFile::commitNew() { pMember->put(PLTcreateWholeFile, "Could not create the file '"); }

const COLstring& FILatomicFile::path() const { return pMember->Path; }
