// NETioModeDirect.h - the I/O mode that calls the handlers at once, on the reporting thread.
//
// The network thread runs with it: every handler of a connection or listener runs on the network
// thread, with the locks described at each operation.
#pragma once

#include "NETioMode.h"

class NETioModeDirect : public NETioMode {
public:
    /// Marks the peer's close as received; calls onReadable again and again while the read it made
    /// filled the whole buffer it asked for (no read at all ends it too); then flushOutput.
    void closeReceived(NETconnection& connection) override;
    /// One receive of the connection (decrypted once it has started TLS); remembers whether it
    /// filled the buffer.
    uint32_t read(NETconnection& connection, void* buffer, uint32_t size) override;
    /// onListening, with the caller's locks held.
    void notifyListening(NETlistener& listener) override;
    /// onReadable, with the caller's locks held.
    void notifyReadable(NETconnection& connection) override;
    /// onSocketClosed.
    void notifyClosed(NETsocket& socket) override;
    /// dispatchException.
    void notifyException(NETsocket& socket) override;
    /// onResolved (address), with the caller's locks held.
    void notifyResolved(NETconnection& connection, uint32_t address) override;
    /// onResolveStart, with the caller's locks held.
    void notifyResolveStart(NETconnection& connection) override;
    /// onAccept (connection), with the listener's lock held.
    void notifyAccepted(NETlistener& listener, NETconnection& connection) override;
    /// onConnect, with the connection's lock wholly released for the call.
    void notifyConnected(NETconnection& connection) override;
};
