// FILutils.h - the file module's free functions: path texts, tests, well-known directories, changes.
//
// The separator is "/". A directory text these functions return ends with it, except
// FILgetExecutableFileDirectory's. Every failure is thrown as a COLerror. Texts built from the C
// runtime's error number end with ": " and its message, and carry that errno value as code;
// failures of other system calls go through COLthrowSystemError.
#pragma once

#include "COLstring.h"

#include <cstdint>

class COLmatcher;
class COLostream;
class COLsink;

// ---- Path texts

/// Appends "/" when path is empty or does not end with "/" (so "" becomes "/").
void FILaddPathSeparator(COLstring& path);
/// Removes a last "/" when path is longer than one character; "/" alone stays.
void FILremovePathSeparator(COLstring& path);
/// Removes a first "/".
void FILremoveLeadingPathSeparator(COLstring& path);
/// Turns every "\" into "/": configured paths may be written either way.
void FILcorrectPathSeparators(COLstring& path);
/// Splits path the way the C runtime's path splitter does: drive (always empty here), directory
/// up to and with its last separator ("/" or "\"), name, and extension with its dot (from the
/// last "." of the name on).
void FILsplitPath(const COLstring& path, COLstring& drive, COLstring& directory, COLstring& name,
                  COLstring& extension);
/// The executable's directory, "/", then name.
COLstring FILconvertLocalToAbsoluteFileName(const COLstring& name);

// ---- Tests

/// Whether path exists, file or directory (a trailing "/" after a directory is accepted).
bool FILfileExists(const COLstring& path);
/// Whether the process may access path in mode (0 exists, 2 write, 4 read, 6 both). Throws
/// "File `<path>' does not exist." (0x80000201) when path does not exist.
bool FILhasPermission(const COLstring& path, unsigned mode);
/// Whether path names a directory (a trailing "/" is ignored; a link to a directory counts).
/// Throws the system error "::FindFirstFile failed for FILisDirectory on '<path>'" when path
/// does not exist: callers test FILfileExists first.
bool FILisDirectory(const char* path);
/// The size of the file, 64 bits. Throws "Could not get file size for file <path>: <message>".
uint64_t FILfileSize(const char* path);

// ---- Directories of the system

/// out = the process's working directory with "/". Throws "Unable to get the current working
/// directory" (0x80000100).
void FILgetCurrentWorkingDir(COLstring& out);
/// out = the directory of the loaded module's file, with "/"; the executable's directory (as
/// FILgetExecutableFileDirectory gives it) when module is null. Throws the system error "GetModuleFileName
/// failed".
void FILgetModuleDirectory(COLstring& out, const char* module);
/// out = the executable's directory, asked of the system on every call, without a trailing
/// "/": the directory named by KOVA_EXECUTABLE_DIRECTORY when that is set (PLTfileSystem.h). Throws the
/// system error "GetModuleFileName failed.".
void FILgetExecutableFileDirectory(COLstring& out);
/// Does nothing: FILgetExecutableFileDirectory always asks the system.
void FILsetExecutableFileDirectory(const COLstring& directory);
/// out = the executable's full file name. Throws the system error "GetModuleFileName failed.".
void FILfullExecutableFileName(COLstring& out);
/// out = "/usr/lib/", the stand-in for the system directory.
void FILgetSystemDirectory(COLstring& out);
/// out = "/etc/", the stand-in for the Windows directory.
void FILgetWindowsDirectory(COLstring& out);
/// out = the directory for temporary files with "/", created (mode 0700) when missing.
void FILgetTempDirectory(COLstring& out);

// ---- Changes

/// Changes the working directory. Throws "chdir to '<path>' failed: <message>".
void FILchangeDir(const COLstring& path);
/// Creates one directory with the permission bits mode; a mode outside 0 to 0777 (callers pass
/// 0x1777) means the default. Throws "mkdir '<path>' failed: <message>".
void FILmakeDir(const COLstring& path, int mode);
/// Creates the directory path and every missing parent (a relative path counts from the working
/// directory); existing directories are left alone. Throws "Error creating directory for
/// '<path>', '<built so far> is a file, not a directory." (0x80000100) when a part is not a
/// directory; errors of FILmakeDir pass on.
void FILmakeFullDir(const COLstring& path, int mode);
/// Removes a file, or a symbolic link as a link; never a directory. Throws
/// "remove <path> failed: <message>".
void FILremove(const COLstring& path);
/// Removes an empty directory. Throws "rmdir <path> failed: <message>".
void FILremoveDir(const COLstring& path);
/// Renames from to to. An existing to is never replaced: that fails (EEXIST) and both stay as
/// they were. Throws "::rename '<from>' to '<to>' failed: <message>".
void FILrenameFile(const char* from, const char* to);
/// Copies the file from to the file to, making to's missing directories. Throws "Destination
/// file `<to>' exists, but Ovewrite is unset." (0x80000100) when to exists and overwrite is
/// false, leaving both files as they were; errors of FILbinaryFile pass on.
void FILcopyFile(const char* from, const char* to, bool overwrite);
/// Copies a file or a directory tree; a path ending with "/" is a directory.
/// - File to file: FILcopyFile.
/// - File to directory: makes the directory (mode 0700), then throws "Cannot copy because
///   source, <from>, is a file where destination, <to>, is a directory.: Is a directory" (code
///   EISDIR).
/// - Directory to file: throws "Cannot copy because source, <from>, is a directory where
///   destination, <to>, is a file.: Not a directory" (code ENOTDIR).
/// - Directory to directory: makes to (mode 0700) and copies every entry of from into it, a
///   directory entry as a directory. Each entry is reported, and a failed one does not stop the
///   copy: "File/Directory successfully copied: <source> -> <destination>." to successLog, or
///   "WARNING! File/Directory <source> could not be coppied to <destination> because ", a line
///   end, three blanks and the error's description to failureLog. A symbolic link to a
///   directory found inside the tree is never entered: it is reported as a failure. Both logs
///   must be given (failed preconditions "successLog != 0", "failureLog != 0").
void FILcopy(const COLstring& from, const COLstring& to, bool overwrite, COLsink* successLog,
             COLsink* failureLog);
/// Removes every entry of directory whose name matcher accepts; returns how many. Throws
/// "Directory '' does not exist" (0x80000100) for an empty directory text; errors of FILremove
/// pass on.
unsigned FILdeleteWithWildCard(const char* directory, const COLmatcher& matcher);
/// Removes directory with everything below it. A symbolic link is removed as a link and never
/// entered, the directory itself included. The first error ends the removal and passes on.
void FILremoveFullDir(const COLstring& directory);
/// Removes directory with everything below it as far as it can, the way FILremoveFullDir walks
/// it, and goes on after a failure: a file that cannot be removed adds "Failed to delete <path>
/// because of <description>" and a line end to log, a directory "Unable to delete <directory>
/// because of <description>". Only errors of the listing pass on.
void FILcleanFullDir(const COLstring& directory, COLostream& log);
