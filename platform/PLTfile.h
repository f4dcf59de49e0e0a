// PLTfile.h - files opened by name: the C runtime's descriptor functions and its open of a stream.
//
// The file classes above were written against a runtime whose descriptor functions (open, read,
// write, seek, end-of-file test, close) and stream open take an access mode and a permission.
// These calls give that on Linux. Every descriptor and stream they open is close-on-exec, so no
// child process inherits a file. Positions and sizes are 64 bits.
//
// A descriptor is the runtime's own small number, private to the object that opened it; it is
// not a handle to pass between threads. Every call that fails returns a failure value, leaves the
// runtime's errno value in errno (the callers report that number) and sets the calling thread's
// last error (PLTerror.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

/// How a file is opened.
enum PLTfileAccess : uint32_t {
    PLT_FILE_READ_ONLY = 0,  ///< an existing file, reading only
    PLT_FILE_READ_WRITE = 1, ///< an existing file, reading and writing, contents kept
    PLT_FILE_APPEND = 2,     ///< made when missing; every write goes to the end; reading allowed
    PLT_FILE_CREATE = 3,     ///< made when missing, emptied when present; reading and writing
};

/// Opens the file path names; returns its descriptor, or -1. A file that is made gets the
/// permission bits (subject to the umask); an existing file keeps its own. A directory is not a
/// file: opening one fails with EISDIR whatever the access.
int PLTopenFile(const char* path, PLTfileAccess access, unsigned permissions);

/// Opens the file as PLTopenFile does and puts a runtime stream over it, with the stream mode
/// that matches the access ("rb", "rb+", "ab+" or "wb+"); returns the stream, or null.
FILE* PLTopenStream(const char* path, PLTfileAccess access, unsigned permissions);

/// Reads up to count bytes at the descriptor's position; returns how many (0 at the end), or
/// -1. An interruption before the first byte is retried.
int64_t PLTreadFile(int descriptor, void* buffer, uint32_t count);

/// Writes up to count bytes at the descriptor's position (at the end for PLT_FILE_APPEND);
/// returns how many were written, which may be fewer than count, or -1. An interruption before
/// the first byte is retried.
int64_t PLTwriteFile(int descriptor, const void* buffer, uint32_t count);

/// Writes all of text, going on after partial writes and interruptions; false, with errno set
/// (EIO when the descriptor takes nothing), when the descriptor takes no more of it. The last
/// error is left alone.
bool PLTwriteAll(int descriptor, const std::string& text);

/// Where PLTseekFile counts from.
enum PLTseekOrigin : uint32_t { PLT_SEEK_START = 0, PLT_SEEK_CURRENT = 1, PLT_SEEK_END = 2 };

/// Moves the descriptor's position by offset from the origin; returns the new position from the
/// start, or -1.
int64_t PLTseekFile(int descriptor, int64_t offset, PLTseekOrigin origin);

/// 1 when the descriptor's position is at or past the end of the file, 0 when bytes follow it,
/// -1 on failure.
int PLTisEndOfFile(int descriptor);

/// Makes a file that lives in memory only and holds the size bytes at data, for a callee that
/// reads a file by its name: returns its descriptor, or -1, and sets name to a path that opens
/// that file for as long as the descriptor stays open ("/proc/self/fd/" and its number, valid
/// in this process only). The file is in no directory, so nobody can put another file under
/// that name; closing the descriptor (PLTcloseFile) frees it.
int PLTmakeMemoryFile(const void* data, uint64_t size, std::string& name);

/// Closes the descriptor. It is closed even when this fails (the failure reports what the
/// system could not finish, such as a last write).
bool PLTcloseFile(int descriptor);
