// PLTerror.h - the thread-local last error of the platform layer.
//
// Every failing call of the platform layer sets the calling thread's last error and returns a
// failure value; the caller turns it into an error object. The numbers the upper layers branch on
// are the Windows numbers below; any other failure is reported as PLT_ERRNO_BASE | errno, so it
// can never be mistaken for one of them.
#pragma once

#include <cstdint>
#include <string>

enum PLTerrorNumber : uint32_t {
    PLT_ERROR_SUCCESS = 0,
    PLT_ERROR_FILE_NOT_FOUND = 2,
    PLT_ERROR_ACCESS_DENIED = 5,
    PLT_ERROR_NO_MORE_FILES = 18,
    PLT_ERROR_BROKEN_PIPE = 109,
    PLT_ERROR_NO_DATA = 232,       // the pipe is being closed
    PLT_ERROR_NO_MORE_ITEMS = 259, // an enumeration has passed its last entry
    PLT_ERROR_SERVICE_DOES_NOT_EXIST = 1060,
    PLT_ERROR_SERVICE_NOT_ACTIVE = 1062,
    PLT_ERROR_NOT_STARTED_AS_SERVICE = 1063,
    PLT_ERROR_SERVICE_SPECIFIC_ERROR = 1066,
    PLT_ERROR_SERVICE_EXISTS = 1073,
    PLT_ERROR_INVALID_WINDOW_HANDLE = 1400,
    PLT_ERROR_CLASS_ALREADY_EXISTS = 1410,
    PLT_WSAEWOULDBLOCK = 10035,
    PLT_WSAEADDRINUSE = 10048,
    PLT_WSAENETUNREACH = 10051,
    PLT_WSAECONNABORTED = 10053,
    PLT_WSAECONNRESET = 10054,
    PLT_WSAENOBUFS = 10055,
    PLT_WSAENOTCONN = 10057,
    PLT_WSAETIMEDOUT = 10060,
    PLT_WSAECONNREFUSED = 10061,
    PLT_WSAEHOSTUNREACH = 10065,
    PLT_WSAHOST_NOT_FOUND = 11001,
    PLT_WSATRY_AGAIN = 11002,
    PLT_ERRNO_BASE = 0x20000000,
};

/// The calling thread's last error number.
uint32_t PLTlastError();

/// Sets the calling thread's last error number.
void PLTsetLastError(uint32_t error);

/// The error number for a C runtime errno value: the Windows number where one is defined for it
/// (ENOENT 2, EACCES and EPERM 5, EPIPE 109), PLT_ERRNO_BASE | errno otherwise.
uint32_t PLTerrorFromErrno(int errnoValue);

/// Sets the last error from errno (as PLTerrorFromErrno maps it).
void PLTsetLastErrorFromErrno(int errnoValue);

/// Sets the last error from errno and returns false, the failure value of most platform calls.
inline bool PLTfail(int errnoValue) {
    PLTsetLastErrorFromErrno(errnoValue);
    return false;
}

/// Sets the last error and returns false.
inline bool PLTfailWith(uint32_t error) {
    PLTsetLastError(error);
    return false;
}

/// The system's message text for an error number, ending with CR LF; empty when the number has
/// no text.
std::string PLTerrorText(uint32_t error);

/// The runtime's message text for an errno value, without a line end.
std::string PLTerrnoText(int errnoValue);
