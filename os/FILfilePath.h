// FILfilePath.h - a file or directory path taken apart into directories, name and extension.
//
// The path is parsed once by setFileName: "\" is read as "/", a relative path is put below the
// current directory, "." and empty parts are dropped and ".." removes the directory before it.
// The parts can then be read one by one or put together again: the full directory, the
// complete path, a range of parts, or the path relative to a reference path. Paths have no
// volume on this platform (volume () is always empty) and ":" is an ordinary character.
//
// Only configured paths are parsed this way. A name from outside (a peer, a file found in a
// watched directory) goes through FILcontained.h instead.
#pragma once

#include "COLstring.h"

#include <memory>

class FILfilePath {
public:
    /// An empty path: no directories, empty name and extension.
    FILfilePath();
    ~FILfilePath();
    FILfilePath(const FILfilePath&) = delete;
    FILfilePath& operator=(const FILfilePath&) = delete;

    /// Parses path, replacing the whole earlier parse. A path that does not begin with "/" is
    /// put below the current directory (the working directory when none was set). The last part
    /// is the file name, so a path ending with "/" has an empty one. Throws "Unable to resolve"
    /// (0x80000100) when a ".." climbs above the root. Failed precondition "path != 0".
    void setFileName(const char* path);

    /// Sets the directory against which relative paths are resolved; null takes the process's
    /// working directory. The text is always a directory (a separator is added).
    void setCurrentDirectory(const char* directory);

    /// Sets the path against whose directories relativePath works.
    void setRelativeReferencePath(const char* path);

    /// Always empty: this platform has no volumes.
    const char* volume() const;
    /// The file name without its extension.
    const char* filename() const;
    /// The extension without its dot; empty when there is none. A leading dot belongs to the
    /// name (".profile" has no extension).
    const char* extension() const;
    /// The number of directories.
    unsigned countOfDir() const;
    /// The directory at index (0 is next to the root). Failed precondition
    /// "index < countOfDir()".
    const char* directory(unsigned index) const;
    /// "/" followed by every directory, each followed by "/". Kept until the next setFileName.
    const char* directory();

    /// out = volume () and directory (): a text to which a file name is appended directly.
    void fullDirectory(COLstring& out);
    /// Appends to out the file name and, when there is an extension, "." and the extension.
    /// out is not emptied first.
    void fullFilename(COLstring& out) const;
    /// out = the complete path: the full directory, then the full file name.
    void completeFilePath(COLstring& out);
    /// True when the name and the extension are both empty (the path ended with "/").
    bool isDirectory() const;

    /// Makes extension the path's extension when it has none.
    void defaultExtension(const COLstring& extension);
    /// Makes extension the path's extension.
    void forceExtension(const COLstring& extension);

    /// out = this path relative to the reference path's directories: "./name" in the same
    /// directory, "./d/name" below it, "../name" one above, and so on. Failed precondition
    /// "pRelativeReferencePath != 0" when no reference path was set.
    void relativePath(COLstring& out);

    /// out = the short form of the complete path, which on this platform is the path itself.
    /// The path must exist: otherwise a system error "GetShortPath failed (Hint: the file needs
    /// to actually exist for this function to work.)".
    void shortFilePath(COLstring& out);

    /// The parts from start to end, both included. With n directories the parts are: -2 the
    /// volume, -1 a separator, 0 to n-1 the directories each with a separator, n the name, n+1
    /// the "." of a non-empty extension, n+2 the extension, n+3 nothing. An index above n+3
    /// counts from 0x7FFFFFFF down (0x7FFFFFFF is the extension, 0x7FFFFFFF - 2 the name).
    /// Throws, code 0x80000201, "Start index of <i> not within bounds of [-1, <n+3>]." (or "End
    /// index of ...") and "Start index of <s> is greater than end index of <e>.".
    COLstring subFilePath(int start, int end);
    /// The whole path: subFilePath (-2, 0x7FFFFFFF).
    COLstring subFilePath();
    /// The one part at index: subFilePath (index, index).
    COLstring subFilePath(int index);

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
