// FILcopy.cpp - copying a file, or a directory tree entry by entry.
#include "COLerror.h"
#include "COLostream.h"
#include "FILbinaryFile.h"
#include "FILdirEnumerator.h"
#include "FILfilePath.h"
#include "FILutils.h"
#include "PLTfileSystem.h"

#include <cerrno>

namespace {

/// The error for a file and a directory paired the wrong way round; errnoValue names which.
[[noreturn]] void throwMismatch(const COLstring& from, const char* fromKind, const COLstring& to,
                                const char* toKind, int errnoValue) {
    COLstring text("Cannot copy because source, ");
    text += from;
    text += ", is ";
    text += fromKind;
    text += " where destination, ";
    text += to;
    text += ", is ";
    text += toKind;
    text += ".: ";
    text += COLstrerror(errnoValue);
    throw COLerror(text, static_cast<uint32_t>(errnoValue));
}

bool isDirectoryPath(const COLstring& path) {
    FILfilePath parsed;
    parsed.setFileName(path.c_str());
    return parsed.isDirectory();
}

} // namespace

void FILcopyFile(const char* from, const char* to, bool overwrite) {
    // Tested before either file is opened, so a refusal leaves the destination as it was.
    if (!overwrite && FILfileExists(to)) {
        COLstring text("Destination file `");
        text += to;
        text += "' exists, but Ovewrite is unset.";
        throw COLerror(text, COL_ERROR_GENERAL);
    }
    // Creating the destination empties it: were it the source, the file would be lost.
    if (PLTisSameFile(from, to)) {
        COLstring text("Cannot copy `");
        text += from;
        text += "' onto itself as `";
        text += to;
        text += "'.";
        throw COLerror(text, COL_ERROR_GENERAL);
    }
    // Opened before the destination, so a source that cannot be opened throws before Create
    // empties anything.
    FILbinaryFile source(from, FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, nullptr);
    FILbinaryFile destination(to, FILbinaryFile::Create, FILbinaryFile::Buffered, nullptr);
    // The destination becomes the source's next sink, and writeAll then passes the contents on in
    // chunks.
    source.setNext(&destination);
    source.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
    // Closed here, not by the destructor, so that a failure to write the last bytes is thrown.
    destination.close();
}

// Copies a pair of files directly, and a directory by calling itself for each entry. An error in a
// pair of files is thrown to the caller, but an error in an entry of a directory goes to
// failureLog and the loop carries on. A directory copy can therefore return normally with entries
// left out, and only the log tells.
void FILcopy(const COLstring& fromPath, const COLstring& toPath, bool overwrite, COLsink* successLog,
             COLsink* failureLog) {
    COLstring from(fromPath);
    COLstring to(toPath);
    FILcorrectPathSeparators(from);
    FILcorrectPathSeparators(to);
    const bool fromDirectory = isDirectoryPath(from);
    const bool toDirectory = isDirectoryPath(to);
    if (!fromDirectory && !toDirectory) {
        FILcopyFile(from.c_str(), to.c_str(), overwrite);
        return;
    }
    if (!fromDirectory) {
        FILmakeFullDir(to, 0x1C0);
        throwMismatch(from, "a file", to, "a directory", EISDIR);
    }
    if (!toDirectory) {
        throwMismatch(from, "a directory", to, "a file", ENOTDIR);
    }

    // The logs are needed only from here on: a copy of a single file has returned above and may
    // pass null for both.
    COL_PRECONDITION(successLog != 0);
    COL_PRECONDITION(failureLog != 0);
    // Made before the listing, so an empty source directory still yields an empty destination.
    FILmakeFullDir(to, 0x1C0);
    COLostream successes(*successLog);
    COLostream failures(*failureLog);
    COLstring pattern(from);
    pattern += "*";
    FILdirEnumerator entries(pattern, false);
    COLstring name;
    while (entries.getFile(name)) {
        // getFile gives a bare name, so both paths are rebuilt from their directories: from "/a/",
        // to "/z/" and name "b" give "/a/b" and "/z/b".
        COLstring source(from);
        source += name;
        COLstring destination(to);
        destination += name;
        const bool isDirectory = entries.isDirectory();
        if (isDirectory) {
            // The recursive call appends "*" and the entry names straight to these paths, so a
            // directory must end with its separator.
            source += "/";
            destination += "/";
        }
        try {
            // A link may lead back up the tree or out of it: a copy never enters one.
            if (isDirectory && entries.isSymbolicLink()) {
                COLstring text(source);
                text += " is a symbolic link to a directory, which a copy does not follow.";
                throw COLerror(text, COL_ERROR_GENERAL);
            }
            // For a directory this walks the whole subtree before the success line is written.
            // That line means the call returned; entries that failed further down have their own
            // lines in failureLog.
            FILcopy(source, destination, overwrite, successLog, failureLog);
            successes << "File/Directory successfully copied: " << source << " -> " << destination << "."
                      << newline << flush;
        } catch (const COLerror& error) {
            // Only this entry is given up. An error from getFile arises outside the try and ends
            // the copy of this directory.
            failures << "WARNING! File/Directory " << source << " could not be coppied to " << destination
                     << " because " << newline << "   " << error.Description() << newline << flush;
        } catch (...) {
            failures << "WARNING! File/Directory " << source << " could not be coppied to " << destination
                     << " for reasons who's nature cannot be determined." << newline << flush;
        }
    }
}
