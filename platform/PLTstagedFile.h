// PLTstagedFile.h - a whole file written in steps, so that many files can share their flushes.
//
//   PLTstagedFile file;
//   PLTstageFile(path, content, 0644, file);   // written to a temporary file, not flushed
//   PLTsyncFileSystemOf(directory);            // its data on disk, once for every file staged
//   PLTplaceStagedFile(file);                  // given its name, never over an existing file
//   PLTsyncFileSystemOf(directory);            // the name on disk, once for every file placed
//
// What PLTcreateWholeFile does in one call, cut where the calls of many files may be joined. A
// staged file that is dropped without being placed must be discarded (PLTdiscardStagedFile),
// which removes its temporary file. Each call fails with the last error set and errno kept.
#pragma once

#include <string>

/// One file on its way to its name.
struct PLTstagedFile {
    /// The name it is to get.
    std::string Path;
    /// The temporary file in the same directory, named PLTtemporaryFilePrefix and six random
    /// characters; empty once placed or discarded.
    std::string Temporary;
    /// The temporary file's open descriptor; -1 once closed.
    int Descriptor = -1;
};

/// Writes content to a new temporary file in path's directory with exactly the permission bits
/// mode, not flushed. False when it cannot be made or written (nothing is then left behind).
bool PLTstageFile(const std::string& path, const std::string& content, unsigned mode, PLTstagedFile& file);
/// Closes the staged file and gives it its name, failing with EEXIST when a file has it (the
/// temporary file is then removed). The name is on disk only once its file system is synced.
bool PLTplaceStagedFile(PLTstagedFile& file);
/// Closes and removes the temporary file of a staged file not placed; nothing once placed.
void PLTdiscardStagedFile(PLTstagedFile& file);
/// Flushes everything written to the file system that holds path (syncfs): the data of the
/// files staged there, and the names of those placed.
bool PLTsyncFileSystemOf(const std::string& path);
