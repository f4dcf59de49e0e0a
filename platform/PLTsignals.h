// PLTsignals.h - the control signals of a process: kept blocked, and taken by a thread of their own.
//
// SIGINT (Ctrl+C), SIGTERM (a polite stop) and SIGHUP (asked for the service's state) are never
// handled inside a signal handler: every thread keeps them blocked and one thread takes them with
// sigwait, so what they start runs as ordinary code. A new thread inherits its creator's mask, so
// main blocks them first, before any thread exists:
//
//   int main(int argc, char** argv) {
//       PLTblockControlSignals();
//       ...
//
// In console mode PLTsetInterruptHandler starts the thread that turns SIGINT, SIGTERM and SIGHUP
// (the terminal has gone) into the program's Ctrl+C handler; under the service manager the service
// dispatcher takes SIGTERM and SIGHUP on its own thread (PLTserviceDispatcher.h).
//
// Before anything else, main opens what is closed of descriptors 0, 1 and 2 (PLTopenStandard-
// Descriptors) and ignores SIGPIPE (PLTignoreBrokenPipeSignal): a program started with its
// standard output closed would otherwise write its console lines into the first file it opens,
// and one whose standard output is a pipe whose reader has gone would end at its first line.
#pragma once

#include <string>

/// The function called on the signal thread for a stop request.
using PLTinterruptHandler = void (*)();

/// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every thread it creates
/// from now on. False with the last error set when the mask cannot be changed.
bool PLTblockControlSignals();

/// Opens /dev/null on each of the descriptors 0, 1 and 2 that is not open, so that no file the
/// program opens later gets one of their numbers. False with the last error set when /dev/null
/// cannot be opened.
bool PLTopenStandardDescriptors();

/// Ignores SIGPIPE in the whole process, so that a write to a pipe or socket whose reader has gone
/// fails with EPIPE instead of ending the process. Children start with the default action again
/// (PLTprocess.h). Creating a pipe calls it too (PLTpipe.h). False with the last error set when the
/// action cannot be changed.
bool PLTignoreBrokenPipeSignal();

/// Makes handler the process's Ctrl+C handler. The first call starts the signal thread (once per
/// process; later calls only replace the handler), which takes SIGINT, SIGTERM and SIGHUP; SIGHUP
/// not when the program started with it ignored (`nohup`: such a run outlives its terminal). The
/// first of them calls the handler on that thread. A tool often signals one stop twice at once
/// (the process, then its group), so a repeat within PLTrepeatedStopMilliseconds of the first is
/// the same request and changes nothing. A SIGINT or SIGTERM that comes later writes the forced
/// exit's line on standard error (PLTsetForcedExitLine) and ends the process at once with exit
/// code PLTforcedExitCode, so a shutdown that hangs can still be interrupted. A later SIGHUP never
/// does: a terminal closed while the stop runs lets the stop finish (its writes to the terminal
/// fail quietly, SIGPIPE being ignored). The signals must be blocked in
/// every other thread (PLTblockControlSignals in main); this call blocks them in the calling
/// thread. False with the last error set for a null handler (PLT_ERRNO_BASE | EINVAL) or when the
/// thread cannot be started.
bool PLTsetInterruptHandler(PLTinterruptHandler handler);

/// How long after the first stop request a repeat counts as the same request.
const int PLTrepeatedStopMilliseconds = 1000;

/// The exit code of a stop cut short by a second request.
const int PLTforcedExitCode = 130;

/// The line (without its line end) that a forced exit writes on standard error: what the cut
/// stop leaves and how to end it. Until set: "The stop was cut short: the process ends now.".
/// The forced exit waits at most PLTconsoleWaitMilliseconds for the console to take it.
void PLTsetForcedExitLine(const std::string& line);

/// How long the signal thread waits for the console to take a line before it goes on without
/// it: a console that nobody reads (a full pipe, a stopped terminal) must not keep a later stop
/// request from being taken.
const int PLTconsoleWaitMilliseconds = 500;

/// Writes the whole text to the descriptor, waiting at most the given time whatever the
/// descriptor is (pipe, terminal, socket, file); the descriptor's flags are left as they are. A
/// thread of its own does the write, on its own duplicate of the descriptor: when the time runs
/// out first it is left blocked (the text may still go out if the descriptor takes it later),
/// and ends with the write or the process. True once all of the text is written; false with the
/// last error set when the time ran out (PLT_ERRNO_BASE | ETIMEDOUT), the write failed or the
/// descriptor cannot be duplicated.
bool PLTwriteWithin(int descriptor, const std::string& text, int milliseconds);
