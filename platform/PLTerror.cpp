// PLTerror.cpp - the thread-local last error of the platform layer.
#include "PLTerror.h"

#include <cerrno>
#include <cstring>

namespace {

// Each thread has its own value, starting at success, so a failure in one thread never shows in
// another. Only the two setters below write it; reading it does not clear it.
thread_local uint32_t LastError = PLT_ERROR_SUCCESS;

// A null result tells PLTerrorText that the number has no text in this table and that it should
// try the errno form next.
const char* fixedText(uint32_t error) {
    switch (error) {
    case PLT_ERROR_SUCCESS:
        return "The operation completed successfully.";
    case PLT_ERROR_FILE_NOT_FOUND:
        return "The system cannot find the file specified.";
    case PLT_ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case PLT_ERROR_NO_MORE_FILES:
        return "There are no more files.";
    case PLT_ERROR_BROKEN_PIPE:
        return "The pipe has been ended.";
    case PLT_ERROR_NO_DATA:
        return "The pipe is being closed.";
    case PLT_ERROR_NO_MORE_ITEMS:
        return "No more data is available.";
    case PLT_ERROR_SERVICE_DOES_NOT_EXIST:
        return "The specified service does not exist as an installed service.";
    case PLT_ERROR_SERVICE_NOT_ACTIVE:
        return "The service has not been started.";
    case PLT_ERROR_NOT_STARTED_AS_SERVICE:
        return "The service process could not connect to the service controller.";
    case PLT_ERROR_SERVICE_SPECIFIC_ERROR:
        return "The service has returned a service-specific error code.";
    case PLT_ERROR_SERVICE_EXISTS:
        return "The specified service already exists.";
    case PLT_ERROR_INVALID_WINDOW_HANDLE:
        return "Invalid window handle.";
    case PLT_ERROR_CLASS_ALREADY_EXISTS:
        return "Class already exists.";
    case PLT_WSAEWOULDBLOCK:
        return "A non-blocking socket operation could not be completed immediately.";
    case PLT_WSAEADDRINUSE:
        return "Only one usage of each socket address is normally permitted.";
    case PLT_WSAENETUNREACH:
        return "A socket operation was attempted to an unreachable network.";
    case PLT_WSAECONNABORTED:
        return "An established connection was aborted by the software in your host machine.";
    case PLT_WSAECONNRESET:
        return "An existing connection was forcibly closed by the remote host.";
    case PLT_WSAENOBUFS:
        return "No buffer space is available for the socket operation.";
    case PLT_WSAENOTCONN:
        return "The socket is not connected.";
    case PLT_WSAETIMEDOUT:
        return "The connection attempt timed out.";
    case PLT_WSAECONNREFUSED:
        return "No connection could be made because the target machine actively refused it.";
    case PLT_WSAEHOSTUNREACH:
        return "A socket operation was attempted to an unreachable host.";
    case PLT_WSAHOST_NOT_FOUND:
        return "No such host is known.";
    case PLT_WSATRY_AGAIN:
        return "The host name could not be resolved at this time; try again later.";
    default:
        return nullptr;
    }
}

} // namespace

uint32_t PLTlastError() { return LastError; }

void PLTsetLastError(uint32_t error) { LastError = error; }

// Errno values without a case keep their own number under the base. Socket errors are among them:
// ECONNREFUSED, 111 on Linux, becomes 0x2000006F and not PLT_WSAECONNREFUSED.
uint32_t PLTerrorFromErrno(int errnoValue) {
    switch (errnoValue) {
    case ENOENT:
        return PLT_ERROR_FILE_NOT_FOUND;
    // Both values share one number, so the original errno cannot be recovered from the result.
    case EACCES:
    case EPERM:
        return PLT_ERROR_ACCESS_DENIED;
    case EPIPE:
        return PLT_ERROR_BROKEN_PIPE;
    default:
        return PLT_ERRNO_BASE | static_cast<uint32_t>(errnoValue);
    }
}

void PLTsetLastErrorFromErrno(int errnoValue) { LastError = PLTerrorFromErrno(errnoValue); }

std::string PLTerrnoText(int errnoValue) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not lie in the buffer.
    const char* text = strerror_r(errnoValue, buffer, sizeof buffer);
    // Returning a std::string copies the text before the buffer goes out of scope.
    return text;
}

// Looks in the fixed table first, then treats the number as a wrapped errno. A new number in the
// enumeration therefore needs a case in fixedText, or its text comes out empty.
std::string PLTerrorText(uint32_t error) {
    if (const char* text = fixedText(error)) {
        return std::string(text) + "\r\n";
    }
    // The upper 16 bits must equal the base exactly, and the lower 16 hold the errno: 0x2000006F
    // passes and gives the runtime's text for 111. The base alone would stand for errno 0, which
    // is no failure, so it is left without a text.
    if ((error & 0xFFFF0000u) == PLT_ERRNO_BASE && error != PLT_ERRNO_BASE) {
        return PLTerrnoText(static_cast<int>(error & ~PLT_ERRNO_BASE)) + "\r\n";
    }
    return std::string();
}
