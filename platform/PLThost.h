// PLThost.h - host names and IPv4 addresses: blocking look-ups and look-ups reported to a window.
//
// Every look-up asks for IPv4 addresses only. Names are looked up with getaddrinfo and addresses
// with getnameinfo, both safe from any thread. Failures set the calling thread's last error
// (PLTerror.h): 11001 when the name or address is unknown, 11002 when the look-up may succeed
// later, PLT_ERRNO_BASE | errno for a failure of the system.
#pragma once

#include <cstdint>
#include <string>

/// A host entry as an asynchronous look-up writes it into the caller's buffer: the pointers point
/// into the same buffer.
struct PLThostEntry {
    /// The host's official name.
    char* Name;
    /// Other names: an empty list ended by null.
    char** Aliases;
    /// PLT_AF_INET.
    int16_t AddressType;
    /// 4, the length of an address.
    int16_t Length;
    /// The addresses, 4 bytes each in network order, at least one; the list is ended by null.
    char** Addresses;
};

/// Looks the name up on a thread of its own and returns at once with the task's handle, a new
/// handle from PLTnewHandle (0 on failure, last error set: 1400 when the window does not exist).
/// When the look-up is over, the message is queued for the window with the task's handle as first
/// word; the second word holds in its low 16 bits the length of what was written into the buffer
/// (a PLThostEntry and what it points to) and in its high 16 bits 0 or the error number in the
/// compact form that PLTselectError (PLTsocket.h) reads. A buffer too small for the entry gives
/// 10055, with the length it needs. The buffer must stay valid until the message has come or the
/// task has been cancelled.
uint32_t PLTasyncGetHostByName(uint32_t window, uint32_t message, const char* name, void* buffer,
                               uint32_t length);

/// Cancels the look-up: the task's buffer is not touched again and no message comes for it. Returns
/// 0, or -1 (last error PLT_ERRNO_BASE | EINVAL) when the task is unknown or already reported.
int PLTcancelAsyncRequest(uint32_t task);

/// The first IPv4 address (network order) of the host name; false on failure.
bool PLTgetHostByName(const char* name, uint32_t* address);

/// The official name of the host of an IPv4 address (network order); false on failure, also when
/// the address has no name.
bool PLTgetHostByAddress(uint32_t address, std::string* name);

/// The local machine's name, zero-terminated, in a buffer of size bytes; false on failure (also
/// when the name does not fit).
bool PLTgetHostName(char* buffer, uint32_t size);
