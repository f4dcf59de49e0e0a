// PLTfileSystem.h - file-system calls of the platform layer: directory searches, attributes, changes.
//
// The upper layers were written against a file system that finds entries by wildcard, reports
// attributes and three times per entry, and refuses to rename onto an existing name. These calls
// give that behaviour on Linux. The separator is "/".
//
// Every call that fails returns a failure value and sets the calling thread's last error
// (PLTerror.h). Calls that stand in for the C runtime's file functions (make, remove, rename,
// change directory, access, size) also leave the runtime's errno value in errno, since their
// callers report that number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

/// Attribute bits of an entry.
enum : uint32_t {
    PLT_FILE_ATTRIBUTE_READONLY = 0x01,      ///< the process may not write the entry
    PLT_FILE_ATTRIBUTE_HIDDEN = 0x02,        ///< the name starts with "."
    PLT_FILE_ATTRIBUTE_DIRECTORY = 0x10,     ///< a directory, or a symbolic link to one
    PLT_FILE_ATTRIBUTE_NORMAL = 0x80,        ///< none of the other bits
    PLT_FILE_ATTRIBUTE_REPARSE_POINT = 0x400 ///< a symbolic link
};

/// A file time: the count of 100-nanosecond intervals since 1 January 1601, UTC.
using PLTfileTime = uint64_t;

/// What a search reports of one entry. For a symbolic link the times, the size and the directory
/// bit are its target's (the link's own when the target is missing); the reparse-point bit tells
/// that it is a link.
struct PLTfindData {
    uint32_t Attributes = 0;
    /// The birth time where the file system records one, else the last write time.
    PLTfileTime CreationTime = 0;
    PLTfileTime LastAccessTime = 0;
    PLTfileTime LastWriteTime = 0;
    uint64_t Size = 0;
    /// The file's number on its file system (the inode): another file under the same name has
    /// another one.
    uint64_t FileId = 0;
    /// The entry's name alone, without its directory.
    std::string Name;
};

/// A search handle: an opaque id, never reused while the process lives; 0 is no search.
using PLTsearchHandle = uint32_t;

/// Starts a search. The pattern is a directory, "/" and a name pattern ("dir/*.txt"); without
/// a "/" the name pattern applies to the working directory. The entries of the directory that
/// match are listed sorted by name, case-insensitively; "." and ".." never. Returns the handle
/// and fills data with the first entry; returns 0 when nothing matches or the directory cannot
/// be listed (last error 2 for a missing directory or no match).
PLTsearchHandle PLTfindFirstFile(const char* pattern, PLTfindData& data);

/// Fills data with the search's next entry. False at the end (last error 18) or for a handle
/// that is not open. An entry removed since the search began is skipped. One handle is used by
/// one thread at a time.
bool PLTfindNextFile(PLTsearchHandle search, PLTfindData& data);

/// Ends a search. False for a handle that is not open.
bool PLTfindClose(PLTsearchHandle search);

/// Whether a name matches a wildcard pattern: "*" stands for any run of characters, "?" for one;
/// letters compare case-insensitively; "*" and "*.*" match every name, with or without a dot.
bool PLTmatchWildcard(const char* pattern, const char* name);

/// What the directory itself records of an entry: known before any status call.
struct PLTlistedEntry {
    /// The name alone, zero-terminated; valid during the call only.
    const char* Name = nullptr;
    /// The file number the directory records (for a plain file, the one its status reports).
    uint64_t FileId = 0;
    /// Recorded as a plain file.
    bool IsFile = false;
    /// Recorded as a directory (a link to one is not).
    bool IsDirectory = false;
};

/// Lists the directory in one pass, unsorted, and calls visit with each entry ("." and ".." never),
/// described relative to the open directory: no path is resolved again per entry, and no access
/// is checked (the read-only bit is never set). When screen is given, it sees each entry first
/// and only the entries it returns true for are described and visited: describing costs a status
/// call per entry. An entry that is gone before it is described is left out. False when the
/// directory cannot be opened (last error 2 when it is missing) or read; entries visited before a
/// read failed stay visited.
bool PLTlistDirectory(const char* directory, const std::function<void(const PLTfindData&)>& visit,
                      const std::function<bool(const PLTlistedEntry&)>& screen = nullptr);

/// The data of the one entry that path names (a trailing "/" is allowed for a directory). Without
/// checkAccess the read-only bit is never set, which saves a call.
bool PLTgetFileAttributes(const char* path, PLTfindData& data, bool checkAccess = true);

/// Whether path itself (not what it leads to) is a symbolic link; false when it does not exist.
bool PLTisSymbolicLink(const char* path);

/// Whether both paths exist and lead to the same file (through links and other names alike).
bool PLTisSameFile(const char* first, const char* second);

/// Where a file is: its file system's device number and its number there. Two names lead to the
/// same file exactly when both match.
struct PLTfileIdentity {
    uint64_t Device = 0;
    uint64_t FileId = 0;
    bool operator==(const PLTfileIdentity& other) const {
        return Device == other.Device && FileId == other.FileId;
    }
};

/// The identity of the file path leads to (through links).
bool PLTgetFileIdentity(const char* path, PLTfileIdentity& identity);

/// What PLTopenRegularFile found at a path.
enum class PLTregularFileCheck : uint32_t {
    Opened,      ///< a regular file of stored data; its descriptor is open
    NotOpened,   ///< nothing could be opened there: errno and the last error say why
    NotRegular,  ///< a directory, FIFO, device or socket
    KernelFiles, ///< a file of a proc, sysfs or devtmpfs file system, made by the kernel
};

/// A file opened by PLTopenRegularFile.
struct PLTregularFile {
    /// Open for reading when the check answered Opened, else -1; the caller closes it
    /// (PLTcloseFile, PLTfile.h).
    int Descriptor = -1;
    /// The opened file's identity and size, as the open found them.
    PLTfileIdentity Identity;
    uint64_t Size = 0;
};

/// Opens the file that path names for reading, for a caller that must take only a stored regular
/// file from a name it was given. Nothing is opened where the name shows something else, and the
/// open never waits (a FIFO without a writer), so the name cannot block the caller. Every check
/// is made on the opened file itself, so a link or a name replaced meanwhile cannot get past it.
/// On any answer but Opened nothing stays open.
PLTregularFileCheck PLTopenRegularFile(const char* path, PLTregularFile& file);

/// Whether the process may access path in the mode of access(2): 0 exists, 2 write, 4 read,
/// 6 both.
bool PLTaccess(const char* path, int mode);

/// The size of the file path leads to, 64 bits.
bool PLTfileSize(const char* path, uint64_t& size);

/// Creates a directory with the permission bits mode (subject to the umask); a mode above 0777
/// means the default, 0777.
bool PLTmakeDirectory(const char* path, unsigned mode);

/// Removes an empty directory.
bool PLTremoveDirectory(const char* path);

/// Removes a file name: a file or a symbolic link (the link, never its target); never a
/// directory.
bool PLTremoveFile(const char* path);

/// Renames from to to, never replacing an existing to: that fails with EEXIST. On a file system
/// that cannot rename without replacing, the file is linked under the new name and the old name
/// removed.
bool PLTrenameNoReplace(const char* from, const char* to);

/// Changes the process's working directory.
bool PLTchangeDirectory(const char* path);

/// The process's working directory, without a trailing separator (except "/" itself).
bool PLTgetCurrentDirectory(std::string& out);

/// The full file name of a loaded module: the executable's (from /proc/self/exe) when module is
/// null, else the loaded shared object that name designates (last error 2 when none is loaded).
bool PLTgetModuleFileName(const char* module, std::string& out);

/// The directory the system counts as its executable's: the one named by the environment
/// variable KOVA_EXECUTABLE_DIRECTORY when it is set and not empty (tests and demos point it at
/// a directory of their own), else the directory of /proc/self/exe. Without a trailing "/".
/// Every look-up beside the executable (the file functions, the library loader, the program
/// search) asks this one. False with the last error set when /proc/self/exe cannot be read.
bool PLTgetExecutableDirectory(std::string& out);

/// The directory for temporary files, with a trailing "/": $TMPDIR when it is set to an
/// absolute path, else "/tmp/".
bool PLTgetTempPath(std::string& out);

/// The short form of a path, which on this file system is the path itself; it must exist.
bool PLTgetShortPathName(const char* path, std::string& out);
