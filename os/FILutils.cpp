// FILutils.cpp - the file module's free functions.
#include "FILutils.h"

#include "COLerror.h"
#include "COLmatcher.h"
#include "COLostream.h"
#include "FILdirEnumerator.h"
#include "FILfilePath.h"
#include "PLTfileSystem.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace {

// The code FILhasPermission gives its error for a path that does not exist; the other errors here
// carry an errno value, a system error or COL_ERROR_GENERAL.
constexpr uint32_t RangeError = 0x80000201;

COLstring fromStd(const std::string& text) {
    return COLstring(text.c_str(), 0, static_cast<uint32_t>(text.size()));
}

// The size is tested first because size() - 1 would wrap around for an empty path. Only "/"
// counts: a path ending with "\" has no separator here.
bool endsWithSeparator(const COLstring& path) { return path.size() > 0 && path[path.size() - 1] == '/'; }

/// Throws text, ": " and the runtime's message for errnoValue, with errnoValue as code.
[[noreturn]] void throwRuntimeError(COLstring text, int errnoValue) {
    // text is taken by value, so the suffix goes onto this function's own copy.
    text += ": ";
    text += COLstrerror(errnoValue);
    throw COLerror(text, static_cast<uint32_t>(errnoValue));
}

/// The executable's file name, or the system error with text.
std::string executableFileName(const char* text) {
    std::string name;
    if (!PLTgetModuleFileName(nullptr, name)) {
        COLthrowSystemError(text, __LINE__, __FILE__);
    }
    return name;
}

// Answers false for a path that cannot be looked up, where FILisDirectory throws. FILmakeFullDir
// calls it inside a catch block, where a second error would replace the one being handled.
bool isDirectoryNow(const COLstring& path) {
    PLTfindData data;
    return PLTgetFileAttributes(path.c_str(), data) && (data.Attributes & PLT_FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

void FILaddPathSeparator(COLstring& path) {
    if (!endsWithSeparator(path)) {
        path += '/';
    }
}

void FILremovePathSeparator(COLstring& path) {
    // One separator goes at most: "a//" becomes "a/".
    if (path.size() > 1 && endsWithSeparator(path)) {
        path = COLstring(path, 0, path.size() - 1);
    }
}

void FILremoveLeadingPathSeparator(COLstring& path) {
    if (path.size() > 0 && path[0] == '/') {
        path = COLstring(path, 1, COLstring::npos);
    }
}

void FILcorrectPathSeparators(COLstring& path) {
    // A path without "\" returns here, before its buffer is asked for writing. The loop below
    // swaps one character for one, so the length stays the same.
    if (!std::strchr(path.c_str(), '\\')) {
        return;
    }
    char* text = path.get_buffer();
    for (uint32_t i = 0; i < path.size(); ++i) {
        if (text[i] == '\\') {
            text[i] = '/';
        }
    }
}

void FILsplitPath(const COLstring& path, COLstring& drive, COLstring& directory, COLstring& name,
                  COLstring& extension) {
    // Copied before any result is assigned, so path may be the same object as one of the four
    // outputs.
    const std::string text(path.c_str());
    const size_t separator = text.find_last_of("/\\");
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    size_t dot = text.rfind('.');
    // A dot inside the directory part starts no extension. "/a.b/c.tar.gz" has nameStart 5 and dot
    // 10, giving "/a.b/", "c.tar" and ".gz"; "/a.b/c" has its last dot at 2, so the extension is
    // empty. A name such as ".profile" becomes an empty name with the extension ".profile".
    if (dot == std::string::npos || dot < nameStart) {
        dot = text.size();
    }
    drive = COLstring();
    directory = fromStd(text.substr(0, nameStart));
    name = fromStd(text.substr(nameStart, dot - nameStart));
    extension = fromStd(text.substr(dot));
}

COLstring FILconvertLocalToAbsoluteFileName(const COLstring& name) {
    COLstring path;
    FILgetExecutableFileDirectory(path);
    // FILgetExecutableFileDirectory gives no trailing separator, so it is added here. name is
    // appended as it stands: one that begins with "/" is still placed below the executable's
    // directory.
    path += '/';
    path += name;
    return path;
}

bool FILfileExists(const COLstring& path) { return PLTaccess(path.c_str(), 0); }

bool FILhasPermission(const COLstring& path, unsigned mode) {
    // Existence is tested first so that a missing path throws, and false is left for a path that
    // was found but refuses the access.
    if (!FILfileExists(path)) {
        COLstring text("File `");
        text += path;
        text += "' does not exist.";
        throw COLerror(text, RangeError);
    }
    return PLTaccess(path.c_str(), static_cast<int>(mode));
}

bool FILisDirectory(const char* path) {
    COLstring text(path);
    FILremovePathSeparator(text);
    PLTfindData data;
    if (!PLTgetFileAttributes(text.c_str(), data)) {
        COLstring message("::FindFirstFile failed for FILisDirectory on '");
        // The message shows the path as the caller gave it, not the copy without its separator.
        message += path;
        message += "'";
        COLthrowSystemError(message.c_str(), __LINE__, __FILE__);
    }
    return (data.Attributes & PLT_FILE_ATTRIBUTE_DIRECTORY) != 0;
}

uint64_t FILfileSize(const char* path) {
    uint64_t size = 0;
    if (!PLTfileSize(path, size)) {
        // errno is saved before the message is built, because building strings may call runtime
        // functions that change it. The other functions here that report errno keep the same
        // order.
        const int error = errno;
        COLstring text("Could not get file size for file ");
        text += path;
        throwRuntimeError(text, error);
    }
    return size;
}

void FILgetCurrentWorkingDir(COLstring& out) {
    std::string directory;
    if (!PLTgetCurrentDirectory(directory)) {
        throw COLerror("Unable to get the current working directory", COL_ERROR_GENERAL);
    }
    out = fromStd(directory);
    FILaddPathSeparator(out);
}

void FILgetModuleDirectory(COLstring& out, const char* module) {
    std::string name;
    if (module == nullptr) {
        if (!PLTgetExecutableDirectory(name)) {
            COLthrowSystemError("GetModuleFileName failed", __LINE__, __FILE__);
        }
        out = fromStd(name);
        FILaddPathSeparator(out);
        return;
    }
    if (!PLTgetModuleFileName(module, name)) {
        COLthrowSystemError("GetModuleFileName failed", __LINE__, __FILE__);
    }
    // Cuts the file name off and keeps the separator: "/opt/x/lib.so" has its last "/" at 6, so 7
    // characters stay, "/opt/x/". Without a "/", npos + 1 wraps to 0 and the result is empty.
    out = fromStd(name.substr(0, name.rfind('/') + 1));
}

void FILgetExecutableFileDirectory(COLstring& out) {
    std::string directory;
    if (!PLTgetExecutableDirectory(directory)) {
        COLthrowSystemError("GetModuleFileName failed.", __LINE__, __FILE__);
    }
    out = fromStd(directory);
}

void FILsetExecutableFileDirectory(const COLstring&) {}

void FILfullExecutableFileName(COLstring& out) {
    out = fromStd(executableFileName("GetModuleFileName failed."));
}

void FILgetSystemDirectory(COLstring& out) { out = "/usr/lib/"; }

void FILgetWindowsDirectory(COLstring& out) { out = "/etc/"; }

void FILgetTempDirectory(COLstring& out) {
    std::string directory;
    if (!PLTgetTempPath(directory)) {
        COLthrowSystemError("GetTempPath failed.", __LINE__, __FILE__);
    }
    out = fromStd(directory);
    if (!FILfileExists(out)) {
        // 0x1C0 is 0700 in octal: access for the owner alone. out is already set by now, and keeps
        // its value when the creation throws.
        FILmakeFullDir(out, 0x1C0);
    }
}

void FILchangeDir(const COLstring& path) {
    if (!PLTchangeDirectory(path.c_str())) {
        const int error = errno;
        COLstring text("chdir to '");
        text += path;
        text += "' failed";
        throwRuntimeError(text, error);
    }
}

void FILmakeDir(const COLstring& path, int mode) {
    // A negative mode turns into one above 0777 here, which the platform takes as the default.
    if (!PLTmakeDirectory(path.c_str(), static_cast<unsigned>(mode))) {
        const int error = errno;
        COLstring text("mkdir '");
        text += path;
        text += "' failed";
        // The errno value becomes the error's code, which FILmakeFullDir compares with EEXIST.
        throwRuntimeError(text, error);
    }
}

// Walks the path from its volume downwards, one directory a round, creating what is missing.
// Nothing is undone on failure: directories made in earlier rounds stay when a later one throws.
void FILmakeFullDir(const COLstring& path, int mode) {
    COLstring directoryText(path);
    // The loop below goes over the parsed directories only, so the separator marks the last part
    // as a directory rather than a file name.
    FILaddPathSeparator(directoryText);
    FILfilePath parsed;
    parsed.setFileName(directoryText.c_str());

    COLstring built(parsed.volume());
    FILaddPathSeparator(built);
    for (unsigned i = 0; i < parsed.countOfDir(); ++i) {
        built += parsed.directory(i);
        // Tested before the separator is added: with a "/" behind it, a plain file would look
        // missing instead of reaching the error below. With an empty volume and the parts "var"
        // and "log", the rounds test "/var" and then "/var/log".
        if (FILfileExists(built)) {
            if (!FILisDirectory(built.c_str())) {
                COLstring text("Error creating directory for '");
                text += path;
                text += "', '";
                text += built;
                text += " is a file, not a directory.";
                throw COLerror(text, COL_ERROR_GENERAL);
            }
            FILaddPathSeparator(built);
        } else {
            FILaddPathSeparator(built);
            try {
                FILmakeDir(built, mode);
            } catch (const COLerror& error) {
                // Made meanwhile by another thread or process: what was asked for is there.
                if (error.Code() != EEXIST || !isDirectoryNow(built)) {
                    throw;
                }
            }
        }
    }
}

void FILremove(const COLstring& path) {
    if (!PLTremoveFile(path.c_str())) {
        const int error = errno;
        COLstring text("remove ");
        text += path;
        text += " failed";
        throwRuntimeError(text, error);
    }
}

void FILremoveDir(const COLstring& path) {
    if (!PLTremoveDirectory(path.c_str())) {
        const int error = errno;
        COLstring text("rmdir ");
        text += path;
        text += " failed";
        throwRuntimeError(text, error);
    }
}

void FILrenameFile(const char* from, const char* to) {
    if (!PLTrenameNoReplace(from, to)) {
        const int error = errno;
        COLstring text("::rename '");
        text += from;
        text += "' to '";
        text += to;
        text += "' failed";
        throwRuntimeError(text, error);
    }
}

unsigned FILdeleteWithWildCard(const char* directory, const COLmatcher& matcher) {
    COLstring path(directory);
    // Must come before the separator is added: an empty text would turn into "/", and the matching
    // entries of the root directory would be removed.
    if (path.size() == 0) {
        throw COLerror("Directory '' does not exist", COL_ERROR_GENERAL);
    }
    FILaddPathSeparator(path);
    COLstring pattern(path);
    pattern += "*.*";
    FILdirEnumerator entries(pattern, false);
    unsigned removed = 0;
    COLstring name;
    while (entries.getFile(name)) {
        // The matcher sees the bare name, without the directory.
        if (matcher.match(name.c_str())) {
            COLstring entry(path);
            entry += name;
            // An error here ends the loop: the entries removed before it stay removed, and their
            // count is not returned.
            FILremove(entry);
            ++removed;
        }
    }
    return removed;
}

namespace {

/// Runs one removal of a tree walk; shown names what it removes, entry tells an entry inside the
/// directory from the directory itself.
using RemovalAttempt =
    std::function<void(const std::function<void()>& removal, const COLstring& shown, bool entry)>;

/// Removes the directory with everything below it, each removal through attempt. A link to a
/// directory goes as a link: what it points to is left alone.
void removeTree(const COLstring& directory, const RemovalAttempt& attempt) {
    COLstring path(directory);
    // With a trailing "/" the system would follow a link to its target, so the link test needs the
    // path without it.
    FILremovePathSeparator(path);
    if (PLTisSymbolicLink(path.c_str())) {
        attempt([&] { FILremove(path); }, directory, false);
        return;
    }
    FILaddPathSeparator(path);
    COLstring pattern(path);
    // The listing has to give names without a dot too, since the directory can be removed at the
    // end only when nothing is left in it.
    pattern += "*.*";
    FILdirEnumerator entries(pattern, false);
    COLstring name;
    while (entries.getFile(name)) {
        COLstring entry(path);
        entry += name;
        // A link to a directory must take the other branch; descending into it would delete the
        // contents of its target.
        if (entries.isDirectory() && !entries.isSymbolicLink()) {
            removeTree(entry, attempt);
        } else {
            // The removal refers to local variables, so attempt has to run it before returning and
            // must not keep it.
            attempt([&] { FILremove(entry); }, entry, true);
        }
    }
    // Comes last because only an empty directory can be removed. When attempt swallows errors, one
    // file that stays makes every directory above it fail as well: if "/t/a/f" cannot be removed,
    // FILcleanFullDir("/t") logs "/t/a/f", "/t/a" and "/t".
    attempt([&] { FILremoveDir(directory); }, directory, false);
}

} // namespace

void FILremoveFullDir(const COLstring& directory) {
    // Nothing is caught, so the first error unwinds all levels of the walk, and what was not yet
    // reached stays.
    removeTree(directory, [](const std::function<void()>& removal, const COLstring&, bool) { removal(); });
}

void FILcleanFullDir(const COLstring& directory, COLostream& log) {
    removeTree(directory, [&log](const std::function<void()>& removal, const COLstring& shown, bool entry) {
        // The try surrounds a single removal, so the walk continues with the next entry, while an
        // error of the listing is raised outside it and reaches the caller.
        try {
            removal();
        } catch (const COLerror& error) {
            log << (entry ? "Failed to delete " : "Unable to delete ") << shown << " because of "
                << error.Description() << newline;
        }
    });
}
