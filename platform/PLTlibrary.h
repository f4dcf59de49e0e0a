// PLTlibrary.h - loading shared libraries at run time and binding their functions by name.
//
// A name without a "/" is looked for in the executable's directory first, then along the
// loader's default search path; the current directory is never searched. A name with a "/" is
// loaded from that path. The Windows system libraries that the upper layers bind at run time are
// built in, matched without regard to case:
//   "kernel32.dll"  GetConsoleWindow (PLTgetConsoleWindow)
//   "user32.dll"    MessageBoxA (PLTmessageBox)
//   "advapi32.dll"  ChangeServiceConfig2A (PLTchangeServiceConfig2)
// Libraries are named by handles: opaque ids from a process-wide counter, never reused.
#pragma once

#include <cstdint>

/// Loads the library and returns its handle; 0 on failure, with the last error set to 2 when
/// the library (or a library it needs) cannot be found.
uint32_t PLTloadLibrary(const char* fileName);

/// Releases the library. False with the last error set for an unknown handle or when the
/// loader refuses.
bool PLTfreeLibrary(uint32_t library);

/// The address of the library's export of that name, or else of its undecorated form (a leading
/// "_" and a trailing "@" with digits dropped: "_create@4" is also looked up as "create"); null when it has
/// none (last error 2) or the handle is unknown.
void* PLTgetProcAddress(uint32_t library, const char* name);
