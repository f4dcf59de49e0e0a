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
// In console mode PLTsetInterruptHandler starts the thread that turns SIGINT and SIGTERM into the
// program's Ctrl+C handler; under the service manager the service dispatcher takes SIGTERM and
// SIGHUP on its own thread (PLTserviceDispatcher.h).
//
// SIGPIPE is ignored process-wide (PLTignoreBrokenPipeSignal), from main's first line in a
// program: its standard output may be a pipe whose reader has gone before anything is written.
#pragma once

/// The function called on the signal thread for the first SIGINT or SIGTERM.
using PLTinterruptHandler = void (*)();

/// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every thread it creates
/// from now on. False with the last error set when the mask cannot be changed.
bool PLTblockControlSignals();

/// Ignores SIGPIPE in the whole process, so that a write to a pipe or socket whose reader has gone
/// fails with EPIPE instead of ending the process. Children start with the default action again
/// (PLTprocess.h). Creating a pipe calls it too (PLTpipe.h). False with the last error set when the
/// action cannot be changed.
bool PLTignoreBrokenPipeSignal();

/// Makes handler the process's Ctrl+C handler. The first call starts the signal thread (once per
/// process; later calls only replace the handler): the first SIGINT or SIGTERM that reaches the
/// process calls the handler on that thread; any later one ends the process at once with exit
/// code 130, so a shutdown that hangs can still be interrupted. SIGINT and SIGTERM must be
/// blocked in every other thread (PLTblockControlSignals in main); this call blocks them in the
/// calling thread. False with the last error set for a null handler (PLT_ERRNO_BASE | EINVAL)
/// or when the thread cannot be started.
bool PLTsetInterruptHandler(PLTinterruptHandler handler);
