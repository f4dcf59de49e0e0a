// NETfunctions.cpp - the socket layer's start-up, its error check, and host and address look-ups.
#include "NETfunctions.h"

#include "NETexception.h"

#include "PLTerror.h"
#include "PLThost.h"
#include "PLTsocket.h"

#include <cerrno>
#include <string>

// These wrappers turn the platform layer's result codes into exceptions or COLstring values.
// NETcheckResult reads the calling thread's last error, so it must run straight after the socket
// call it judges, before another call can replace that error. The look-ups build on each other:
// NETlocalAddress chains local name, name to address and address to text, and a throw in any step
// reaches its caller. NETtryListen instead answers with false and a text.
void NETcheckResult(NETsocket* socket, uint32_t operation, int result) {
    if (result != PLT_SOCKET_ERROR) {
        return;
    }
    const uint32_t error = NETlastError();
    if (error != PLT_WSAEWOULDBLOCK) {
        throw NETexception(socket, operation, error);
    }
}

void NETstartup() {
    uint16_t granted = 0;
    const int result = PLTsocketStartup(0x0101, &granted);
    if (result != 0) {
        throw COLerror("Couldn't find a suitable WinSocket DLL", static_cast<uint32_t>(result));
    }
    // The low byte is the major version and the high byte the minor: 0x0101 gives 1 and 1 and
    // passes, while 0x0001 gives minor 0 and is refused.
    if ((granted & 0xFF) < 1 || (granted >> 8) < 1) {
        // The start-up itself succeeded, so it is undone here; the caller only sees the throw.
        PLTsocketCleanup();
        throw COLerror("Could not find version 1.1 of the Winsock or better", COL_ERROR_GENERAL);
    }
}

void NETcleanup() { PLTsocketCleanup(); }

bool NETisDottedAddress(const COLstring& host) { return PLTinetAddr(host.c_str()) != 0xFFFFFFFF; }

uint32_t NEThostToAddress(const COLstring& host) {
    const uint32_t address = PLTinetAddr(host.c_str());
    if (address != 0xFFFFFFFF) {
        return address;
    }
    uint32_t found = 0;
    if (!PLTgetHostByName(host.c_str(), &found)) {
        COLstring description("Could not resolve hostname ");
        description += host;
        throw COLerror(description, COL_ERROR_GENERAL);
    }
    return found;
}

COLstring NETaddressToString(uint32_t address) { return COLstring(PLTinetNtoa(address).c_str()); }

COLstring NETaddressToHostName(uint32_t address) {
    std::string name;
    if (!PLTgetHostByAddress(address, &name)) {
        COLstring description("Could not resolve IP Address ");
        description += NETaddressToString(address);
        throw COLerror(description, COL_ERROR_POSTCONDITION);
    }
    return COLstring(name.c_str());
}

COLstring NETlocalHostName() {
    char name[128];
    if (!PLTgetHostName(name, sizeof name)) {
        throw COLerror("Couldn't find a suitable WinSocket DLL", 0xFFFFFFFF);
    }
    return COLstring(name);
}

COLstring NETlocalAddress() { return NETaddressToString(NEThostToAddress(NETlocalHostName())); }

uint32_t NETlastError() { return PLTlastError(); }

bool NETisSendShortage(uint32_t error) {
    return error == PLT_WSAEWOULDBLOCK || error == PLT_WSAENOBUFS || error == (PLT_ERRNO_BASE | ENOMEM);
}

bool NETtryListen(uint16_t port, COLstring& error) {
    const uint32_t socket = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
    bool listened = false;
    if (socket != PLT_INVALID_SOCKET) {
        PLTsocketAddress address;
        address.Port = PLThtons(port);
        // Listening is tried only once the bind has succeeded, so the last error belongs to the
        // step that failed.
        listened = PLTbind(socket, address) == 0 && PLTlisten(socket, 1) == 0;
    }
    if (!listened) {
        // Taken before the socket is closed, since closing may replace the last error.
        std::string text = PLTerrorText(PLTlastError());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        error = text.c_str();
    }
    if (socket != PLT_INVALID_SOCKET) {
        PLTcloseSocket(socket);
    }
    return listened;
}
