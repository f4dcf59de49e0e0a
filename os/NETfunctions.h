// NETfunctions.h - the socket layer's start-up, its error check, and host and address look-ups.
//
// Every function may be called from any thread; the look-ups block until they have an answer.
// Failures are thrown: a NETexception from NETcheckResult, a COLerror from the others.
#pragma once

#include "COLstring.h"

#include <cstdint>

class NETsocket;

/// Returns when result is not -1 or when the calling thread's last socket error is 10035 (would
/// block: the operation completes later with a notification); otherwise throws NETexception
/// (socket, operation, that error).
void NETcheckResult(NETsocket* socket, uint32_t operation, int result);

/// Starts the socket layer for the calling thread, asking for version 1.1; the network thread calls
/// it before it creates its windows. A failure throws "Couldn't find a suitable WinSocket DLL" with
/// the failure's number as code. When the version granted is below 1.1, the layer is ended again
/// and "Could not find version 1.1 of the Winsock or better" (0x80000100) is thrown.
void NETstartup();

/// Ends what NETstartup started on the calling thread.
void NETcleanup();

/// Whether the text is a dotted IPv4 address ("10.1.2.3"; the shortened forms count too). The text
/// "255.255.255.255" counts as a name.
bool NETisDottedAddress(const COLstring& host);

/// The IPv4 address (network order) of a dotted address, without a look-up, or else the first
/// address found for the host name. Throws "Could not resolve hostname " and the host
/// (0x80000100) when there is none.
uint32_t NEThostToAddress(const COLstring& host);

/// The dotted text of an IPv4 address in network order.
COLstring NETaddressToString(uint32_t address);

/// The official host name of an IPv4 address (network order). Throws "Could not resolve IP Address "
/// and the dotted address (0x80000101) when it has none.
COLstring NETaddressToHostName(uint32_t address);

/// The local machine's name. Throws "Couldn't find a suitable WinSocket DLL" with code 0xFFFFFFFF
/// when the system cannot tell it.
COLstring NETlocalHostName();

/// The dotted IPv4 address of the local machine's name.
COLstring NETlocalAddress();

/// Whether a listener could listen on the port of every interface now: a socket is bound to it
/// (as listeners bind theirs), listens and is closed again at once. When it cannot, error gets
/// the system's text for the failure, without a line end.
bool NETtryListen(uint16_t port, COLstring& error);

/// The calling thread's last socket error.
uint32_t NETlastError();

/// Whether a send failed only for want of room or of the system's buffers (10035, 10055, or
/// out of memory): what it did not take waits for the next write report.
bool NETisSendShortage(uint32_t error);
