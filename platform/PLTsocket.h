// PLTsocket.h - TCP sockets known by handle, with readiness reported as window messages.
//
// A socket is a handle from PLTnewHandle, never a file descriptor: a handle is never handed out
// twice, so a request or a report that arrives late for a closed socket cannot reach another one.
//
// PLTasyncSelect makes a socket non-blocking and reports its network events to a window as a
// message (first word: the socket, second word: the event in the low 16 bits and an error number
// in the high 16 bits). The events come through the window thread's own message wait, in order with
// the messages posted to it, and each is reported once until the call that re-enables it:
//   PLT_FD_READ     when data is waiting; re-enabled by PLTrecv (reported again while data is left)
//   PLT_FD_WRITE    once the connection is made, and after a PLTsend that could not take all its
//                   bytes (or found the system out of buffers), when there is room again
//   PLT_FD_CONNECT  once, with the result of the connection attempt
//   PLT_FD_ACCEPT   when a connection waits; re-enabled by PLTaccept
//   PLT_FD_CLOSE    once, when the peer has closed and nothing is left unread (noticed while
//                   PLT_FD_READ is enabled); with 10054 when the peer reset the connection.
//                   A socket whose reads are paused (PLTpauseReads) reports a failure at once
//                   instead, whatever is left unread
// The window's thread must have called PLTsocketStartup: its message wait watches the sockets.
//
// A socket closed by any thread is gone at once for every call and leaves its thread's watch
// before its descriptor is closed (once no call in progress uses it); reports are keyed by handle,
// so a descriptor number reused meanwhile never receives another socket's events.
//
// Failing calls return PLT_SOCKET_ERROR (or PLT_INVALID_SOCKET) with the calling thread's last error
// set (PLTerror.h): the Winsock numbers of PLTerror.h where one applies (10035 when the call would
// block), PLT_ERRNO_BASE | errno otherwise (a broken pipe, for one, is PLT_ERRNO_BASE | EPIPE), and
// PLT_ERRNO_BASE | ENOTSOCK for a handle that is not an open socket.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

/// The socket handle that stands for "no socket".
constexpr uint32_t PLT_INVALID_SOCKET = 0xFFFFFFFF;
/// What a failing call returns.
constexpr int PLT_SOCKET_ERROR = -1;

/// Network events of PLTasyncSelect.
enum : uint32_t {
    PLT_FD_READ = 0x01,
    PLT_FD_WRITE = 0x02,
    PLT_FD_ACCEPT = 0x08,
    PLT_FD_CONNECT = 0x10,
    PLT_FD_CLOSE = 0x20,
};

/// Address family, socket type and protocol of a TCP socket over IPv4.
enum : int {
    PLT_AF_INET = 2,
    PLT_SOCK_STREAM = 1,
    PLT_IPPROTO_TCP = 6,
};

/// How PLTshutdown ends a connection.
enum : int {
    PLT_SD_RECEIVE = 0,
    PLT_SD_SEND = 1,
    PLT_SD_BOTH = 2,
};

/// An IPv4 socket address: 16 bytes, port and address in network byte order.
struct PLTsocketAddress {
    uint16_t Family = PLT_AF_INET;
    uint16_t Port = 0;
    uint32_t Address = 0;
    unsigned char Zero[8] = {};
};
static_assert(sizeof(PLTsocketAddress) == 16, "an IPv4 socket address takes 16 bytes");

/// Starts the socket layer for the calling thread, asking for a version (major in the low byte,
/// minor in the high byte); the granted version goes to *granted (the version asked for, at most
/// 2.2). From now on the thread's message wait watches the sockets selected for its windows.
/// Returns 0, or an error number (the last error is not set). Calls are counted: each needs its
/// PLTsocketCleanup.
int PLTsocketStartup(uint16_t version, uint16_t* granted);

/// Ends one PLTsocketStartup of the calling thread; the last one stops the thread's watching, and
/// the sockets selected for its windows report nothing more. Fails when the thread has not started.
int PLTsocketCleanup();

/// A new socket, blocking and unselected, close-on-exec; PLT_INVALID_SOCKET on failure.
uint32_t PLTsocket(int family, int type, int protocol);

/// Reports the events (a mask of PLT_FD_*) of the socket to the window as the message; a mask of 0
/// stops the reports. A later call replaces the earlier one. The socket becomes non-blocking; read,
/// accept and close reports are enabled, and the write report too when the socket is connected.
/// Fails with PLT_ERRNO_BASE | EINVAL when the window's thread has not started the socket layer,
/// and with 1400 when there is no such window.
int PLTasyncSelect(uint32_t socket, uint32_t window, uint32_t message, uint32_t events);

/// Connects the socket (with TCP_NODELAY set). On a selected socket every attempt fails at once with
/// 10035 and its outcome, success or failure, arrives as PLT_FD_CONNECT; a call that is no attempt
/// (already connected, attempt in progress) fails with its own error.
int PLTconnect(uint32_t socket, const PLTsocketAddress& address);

/// Binds the socket to the local address, with SO_REUSEADDR set, so that a listener can be started
/// again at once on the port it used before.
int PLTbind(uint32_t socket, const PLTsocketAddress& address);

/// Listens; the system may cap the backlog.
int PLTlisten(uint32_t socket, int backlog);

/// Accepts a waiting connection and re-enables PLT_FD_ACCEPT. The new socket is connected, has
/// TCP_NODELAY set, is non-blocking and close-on-exec, and is selected for no window; the
/// peer's address goes to *address when it is not null. PLT_INVALID_SOCKET on failure (10035 when
/// no connection waits).
uint32_t PLTaccept(uint32_t socket, PLTsocketAddress* address);

/// Sends up to size bytes (never raising SIGPIPE) and returns the count sent. When not every byte
/// could be taken (or the call would block, 10035, or the system had no buffers, 10055),
/// PLT_FD_WRITE is reported once there is room.
int PLTsend(uint32_t socket, const void* data, uint32_t size);

/// Receives up to size bytes and returns the count, 0 when the peer has closed; re-enables
/// PLT_FD_READ whatever the outcome.
int PLTrecv(uint32_t socket, void* buffer, uint32_t size);

/// Marks the socket's reads paused, or no longer: its owner reads nothing for now and still
/// learns when the connection fails. While paused, a failure (a reset, the system's probes or
/// its time-out for unacknowledged data) is reported at once as PLT_FD_CLOSE with its error
/// (10054 for a reset), whatever data is left unread, and that data is reported no more. The
/// peer's end of its stream is not: it waits behind the data, and is reported as ever once the
/// owner has read up to it. Any thread.
int PLTpauseReads(uint32_t socket, bool paused);

/// Shuts the connection down for receiving, sending or both (PLT_SD_*).
int PLTshutdown(uint32_t socket, int how);

/// Closes the socket: the handle is invalid at once, for every thread.
int PLTcloseSocket(uint32_t socket);

/// The peer's address of a connected socket.
int PLTgetPeerName(uint32_t socket, PLTsocketAddress* address);

/// The local address of a bound socket (the port the system chose for port 0, for one).
int PLTgetSockName(uint32_t socket, PLTsocketAddress* address);

/// How many bytes sent on the connected socket the system still holds because the peer has not
/// taken them yet; PLT_SOCKET_ERROR on failure.
int PLTunsentBytes(uint32_t socket);

/// Has the system look after a connected socket whose peer goes quiet: after idleSeconds without
/// a segment from the peer it sends a probe every intervalSeconds, and after probes unanswered
/// ones, or once data it sent has stayed unacknowledged for userTimeoutMilliseconds (0: the
/// system's own limit), it ends the connection with a time-out; a peer that answers is never
/// ended for it. PLT_SOCKET_ERROR on failure.
int PLTkeepAlive(uint32_t socket, uint32_t idleSeconds, uint32_t intervalSeconds, uint32_t probes,
                 uint32_t userTimeoutMilliseconds);

/// The failure that ended a connected socket's connection (a reset, a time-out) and was not yet
/// reported, or 0 while the connection stands (the peer's close of its own side is no failure:
/// this side may still write); the error of a bad handle when it is no socket.
uint32_t PLTconnectionFailure(uint32_t socket);

/// The event of a report's second word.
inline uint32_t PLTselectEvent(uint32_t word2) { return word2 & 0xFFFF; }

/// The error number of a report's second word (of a socket or a host look-up), 0 when none: a
/// Winsock number, or PLT_ERRNO_BASE | errno, which the report carries in a compact form.
uint32_t PLTselectError(uint32_t word2);

/// The compact form of an error number for the high 16 bits of a report (the inverse of
/// PLTselectError for every number the layer reports).
uint32_t PLTselectErrorWord(uint32_t error);

/// The error number for an errno value met by a socket call: the Winsock number where one is
/// defined (10035 for EAGAIN and EINPROGRESS, 10054 for ECONNRESET, 10061 for ECONNREFUSED, ...),
/// PLT_ERRNO_BASE | errno otherwise.
uint32_t PLTsocketErrorFromErrno(int errnoValue);

/// A socket held by reference: calls through it spare the look-up of its handle, and its
/// descriptor stays open while a reference lives. Once the socket has been closed, calls through
/// a reference fail with PLT_ERRNO_BASE | ENOTSOCK.
struct PLTsocketRecord;
using PLTsocketReference = std::shared_ptr<PLTsocketRecord>;

/// The socket of the handle, held; null with the last error set when there is none.
PLTsocketReference PLTreferenceSocket(uint32_t socket);

/// PLTsend through a reference.
int PLTsendReferenced(const PLTsocketReference& socket, const void* data, uint32_t size);

// A thread that waits for a connection's answer may read it itself, sparing the window thread's
// report and a hand-over: PLTholdReads stops the socket's PLT_FD_READ and PLT_FD_CLOSE reports,
// the thread waits and reads with PLTreceiveHeld (or PLTwaitForSocket and PLTrecvHeld), and
// PLTreleaseReads gives the reads back, reporting what is left unread (data, or the peer's close)
// as usual. A thread that sends in turn gives them back with PLTreleaseReadsSoon instead: its next
// PLTholdReads within PLTlingeringMilliseconds then costs no system call, and the watching thread
// ends a hold left lingering longer.

/// Stops the read and close reports of the socket until PLTreleaseReads, and the watching
/// thread's wakes for its input meanwhile; PLTrecv reads nothing meanwhile (10035). Takes no lock
/// and, on a hold that lingers, no system call; a report queued before the call still comes.
void PLTholdReads(const PLTsocketReference& socket);

/// Receives up to size bytes without waiting and returns the count, 0 when the peer has closed;
/// 10035 when nothing waits. Touches no report.
int PLTrecvHeld(const PLTsocketReference& socket, void* buffer, uint32_t size);

/// Ends PLTholdReads: the reports come again, and what the socket has left to read is reported.
/// Takes no lock.
void PLTreleaseReads(const PLTsocketReference& socket);

/// Ends PLTholdReads within about 20 ms (on the watching thread), unless PLTholdReads takes the
/// reads back first. Takes no lock while the socket is already waiting for its end.
void PLTreleaseReadsSoon(const PLTsocketReference& socket);

/// Waits up to milliseconds (PLT_INFINITE: no limit; 0: no wait) for data on a held socket and
/// receives up to size bytes: the count, 0 when the peer has closed or PLTinterruptHeld ended the
/// wait, 10035 when the time ran out (or a signal came). Makes the descriptor blocking for good on
/// its first wait; every other call of the layer passes MSG_DONTWAIT.
int PLTreceiveHeld(const PLTsocketReference& socket, void* buffer, uint32_t size, uint32_t milliseconds);

/// Ends a PLTreceiveHeld of another thread at once, and every later one: the socket receives
/// nothing more. Any thread, closed socket or not.
void PLTinterruptHeld(const PLTsocketReference& socket);

/// What wakes a thread's PLTwaitForSocket from any other thread; opaque.
struct PLTsocketWake;

/// A new wake, not signalled; null with the last error set when none can be made.
PLTsocketWake* PLTcreateSocketWake();
/// Signals the wake: the current or next PLTwaitForSocket with it returns. Any thread.
void PLTsignalSocketWake(PLTsocketWake* wake);
/// Clears a signal; costs nothing when there is none.
void PLTresetSocketWake(PLTsocketWake* wake);
/// Releases the wake; no thread may still wait on it. Null is ignored.
void PLTcloseSocketWake(PLTsocketWake* wake);

/// Waits up to milliseconds until the socket has something to read (data, the peer's close or an
/// error) or the wake is signalled: PLT_WAIT_OBJECT_0 for the socket, PLT_WAIT_OBJECT_0 + 1 for
/// the wake, PLT_WAIT_TIMEOUT when the time ran out (or a signal interrupted the wait). A null
/// or closed socket is not waited for. The wake stays signalled until PLTresetSocketWake.
uint32_t PLTwaitForSocket(const PLTsocketReference& socket, PLTsocketWake* wake, uint32_t milliseconds);

/// Test seam: the next count sends of the process (PLTsend) fail with the errno value as a send of
/// the system would, sending nothing. A count of 0 ends the fault.
void PLTsetSendFault(int errnoValue, uint32_t count);

/// The IPv4 address (network order) of a dotted text such as "127.0.0.1" (the shortened forms
/// "127.1" and hexadecimal parts are accepted too); 0xFFFFFFFF when the text is no address, so the
/// text "255.255.255.255" cannot be told from a failure.
uint32_t PLTinetAddr(const char* text);

/// The dotted text of an IPv4 address in network order.
std::string PLTinetNtoa(uint32_t address);

/// A 16-bit number in network byte order, and back.
uint16_t PLThtons(uint16_t value);
uint16_t PLTntohs(uint16_t value);
