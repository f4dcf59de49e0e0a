// PLTpipe.h - anonymous pipes whose ends are known by handle.
//
// Each end of a pipe is a handle from PLTnewHandle, never a raw descriptor, so an end closed on
// one thread can never be mistaken for a descriptor that the system hands out again. Every end is
// close-on-exec: a child process receives exactly the ends named as its standard handles when it
// is created (PLTprocess.h), whatever else is open. Creating a pipe also has SIGPIPE ignored
// process-wide (PLTignoreBrokenPipeSignal in PLTsignals.h), so writing to a pipe whose reader is
// gone fails with an error instead of ending the process. Failing calls return false with the
// calling thread's last error set (PLTerror.h).
#pragma once

#include <cstdint>

/// Creates a pipe: bytes written to *writeHandle come out of *readHandle.
bool PLTcreatePipe(uint32_t* readHandle, uint32_t* writeHandle);

/// Reads up to size bytes (at least one; waits until some come) and sets *count to how many. At
/// the end of the pipe (every write end closed and nothing left) returns false with the last
/// error PLT_ERROR_BROKEN_PIPE (109), as the system's pipes report it.
bool PLTreadPipe(uint32_t readHandle, void* buffer, uint32_t size, uint32_t* count);

/// Writes every one of the count bytes, waiting while the pipe is full; *written is how many went
/// in. Fails with PLT_ERROR_BROKEN_PIPE (109) once every read end is closed.
bool PLTwritePipe(uint32_t writeHandle, const void* data, uint32_t count, uint32_t* written);

/// Nothing is held back in a pipe end: succeeds for a known handle.
bool PLTflushPipe(uint32_t handle);

/// A second handle for the same end, in *duplicate; the original stays open.
bool PLTduplicatePipe(uint32_t handle, uint32_t* duplicate);

/// Closes the end. A read or write that another thread has under way on it finishes first.
bool PLTclosePipe(uint32_t handle);
