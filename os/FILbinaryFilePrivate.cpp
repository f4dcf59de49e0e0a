// FILbinaryFilePrivate.cpp - the open that both kinds of file share, and their error texts.
#include "FILbinaryFilePrivate.h"

#include "COLerror.h"
#include "FILfilePath.h"
#include "FILutils.h"

#include <cerrno>

// Opens the file for both kinds. Whatever is open is closed first, while Name still holds the old
// name, so that a failing close names the right file. An open that fails in any mode but ReadOnly
// gets one more try, once makeMissingDirectory has made the directory. The final error is built
// from errno, so each step between the failed attempt and fail has to leave errno meaningful.
void FILbinaryFilePrivate::open(const COLstring& name, FILbinaryFile::FILmode mode, unsigned permissions) {
    close();
    Name = name;
    forget();
    if (static_cast<int>(mode) < FILbinaryFile::ReadOnly || static_cast<int>(mode) > FILbinaryFile::Create) {
        throw COLerror("Unknown File Parameter", __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    if (tryOpen(mode, permissions)) {
        return;
    }
    if (mode != FILbinaryFile::ReadOnly && makeMissingDirectory() && tryOpen(mode, permissions)) {
        return;
    }
    const int error = errno;
    fail(quoted("Open file '", "' failed"), error, __LINE__, __FILE__);
}

bool FILbinaryFilePrivate::makeMissingDirectory() {
    // Saved first, because the calls below may change errno, and open() reads it for its error
    // text when this returns false.
    const int openError = errno;
    FILfilePath path;
    path.setFileName(Name.c_str());
    COLstring directory;
    path.fullDirectory(directory);

    // Without its separator, so that a file standing in the directory's place counts as present.
    COLstring bare(directory);
    FILremovePathSeparator(bare);
    if (!FILfileExists(bare)) {
        FILmakeFullDir(directory, 0x1777);
        return true;
    }
    if (!FILisDirectory(bare.c_str())) {
        COLstring text("Could not create ");
        text += Name;
        text += " because '";
        text += directory;
        text += "' is not a directory.";
        throw COLerror(text, COL_ERROR_GENERAL);
    }
    errno = openError;
    return false;
}

COLstring FILbinaryFilePrivate::quoted(const char* before, const char* after) const {
    COLstring text(before);
    text += Name;
    text += after;
    return text;
}

void FILbinaryFilePrivate::fail(COLstring text, int errnoValue, uint32_t line, const char* file) {
    if (errnoValue == 0) {
        errnoValue = EIO;
    }
    text += ": ";
    text += COLstrerror(errnoValue);
    throw COLerror(text, line, file, static_cast<uint32_t>(errnoValue));
}
