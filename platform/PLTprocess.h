// PLTprocess.h - child processes known by handle: creation, stopping, waiting, exit code, times.
//
// A child is started directly from its argument vector (never through a shell) in a process group
// of its own, with default signal dispositions and an empty signal mask, and with exactly three
// descriptors: the pipe ends given as its standard input, output and error (PLTpipe.h), and a
// fourth, descriptor 3, when the caller is a process of a service: the service's lock, which makes
// the child one of the service's processes too (PLTserviceLock.h). The
// polite stop (the console's Ctrl-Break) is SIGTERM to the child's group; the hard stop is
// SIGKILL to the group, and the child's exit code then reads as the code the caller gave.
// The handle stays valid until PLTcloseProcess; the child is reaped by the first wait that sees
// it end, and no signal is sent once it is reaped, so a reused process id is never hit. Failing
// calls return false (PLT_WAIT_FAILED for the wait) with the last error set (PLTerror.h).
#pragma once

#include "PLTthread.h"

#include <cstdint>
#include <string>
#include <vector>

/// The pipe ends a child gets as its standard input, output and error; the same end may be
/// given twice (output and error together).
struct PLTstartupInformation {
    uint32_t StandardInput = 0;
    uint32_t StandardOutput = 0;
    uint32_t StandardError = 0;
};

/// A started child: its handle and its process id (which is also its process group's id).
struct PLTprocessInformation {
    uint32_t ProcessHandle = 0;
    uint32_t ProcessId = 0;
};

/// A child's times, in units of 100 nanoseconds. Creation and Exit are read from a clock that
/// only moves forward and count from an arbitrary fixed point: only their difference means
/// anything. Exit, Kernel and User are 0 until a wait has seen the child end.
struct PLTprocessTimes {
    uint64_t Creation = 0;
    uint64_t Exit = 0;
    uint64_t Kernel = 0;
    uint64_t User = 0;
};

/// Starts arguments[0] (found by PLTfindProgram; a relative path is taken relative to the
/// caller's directory, not the child's) with the arguments as its argument vector.
///   environmentBlock: null to inherit the caller's environment, or "NAME=value" entries each
///     ended by a NUL byte, the last one followed by another NUL (an empty block is two NULs);
///   workingDirectory: null or empty for the caller's directory.
/// Fails with PLT_ERROR_FILE_NOT_FOUND (2) when the program (or the working directory) is not
/// there, PLT_ERROR_ACCESS_DENIED (5) when it may not be executed, and so on.
bool PLTcreateProcess(const std::vector<std::string>& arguments, const char* environmentBlock,
                      const char* workingDirectory, const PLTstartupInformation& startup,
                      PLTprocessInformation* information);

/// Sends the polite stop, SIGTERM, to the child's process group. Succeeds without sending
/// anything once the child has been reaped.
bool PLTgenerateCtrlBreak(uint32_t process);

/// Kills the child's process group with SIGKILL; the child's exit code then reads as exitCode
/// (unless it had already ended on its own). Succeeds without sending anything once the child
/// has been reaped.
bool PLTterminateProcess(uint32_t process, uint32_t exitCode);

/// Waits up to milliseconds (PLT_INFINITE: no limit) for the child to end: PLT_WAIT_OBJECT_0,
/// PLT_WAIT_TIMEOUT, or PLT_WAIT_FAILED for an unknown handle. Any number of threads may wait.
uint32_t PLTwaitForProcess(uint32_t process, uint32_t milliseconds);

/// The child's exit code: its exit status, the code given to PLTterminateProcess when that
/// killed it, or 128 + the signal's number when a signal ended it; PLT_STILL_ACTIVE (259) until
/// a wait has seen it end.
bool PLTgetExitCodeProcess(uint32_t process, uint32_t* exitCode);

/// The child's times (see PLTprocessTimes).
bool PLTgetProcessTimes(uint32_t process, PLTprocessTimes* times);

/// Releases the handle. A child still running goes on; it is reaped when it ends.
bool PLTcloseProcess(uint32_t process);
