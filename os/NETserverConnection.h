// NETserverConnection.h - a connection built from a handle that a NETserverListener accepted.
//
// It belongs to whoever built it (no owner listener), starts connected and tells who the peer is.
// The peer's host name comes from the peer's own name server: it is shown, never trusted.
#pragma once

#include "COLstring.h"
#include "NETconnection.h"

#include <cstdint>
#include <memory>

class NETserverConnection : public NETconnection {
public:
    /// The most bytes of a peer's host name kept (after escaping).
    static constexpr uint32_t MaxHostNameLength = 255;

    /// Takes and registers the accepted handle and starts connected. Throws what registering
    /// throws (the handle is then closed).
    explicit NETserverConnection(uint32_t handle);
    ~NETserverConnection() override;

    /// The peer's IPv4 address (network order), asked of the socket the first time;
    /// 0xFFFFFFFF when it cannot be told.
    uint32_t peerIp();
    /// The peer's dotted address.
    COLstring peerAddress();
    /// The peer's host name as its name server gives it, looked up once: control bytes and "\"
    /// shown as "\xNN", cut to MaxHostNameLength bytes; "unresolved" when it has none. Blocks
    /// during the look-up. For display only.
    COLstring peerHostName();

    /// A host name as it may be shown: control bytes, DEL and "\" as "\xNN", cut to
    /// MaxHostNameLength bytes.
    static COLstring shownHostName(const COLstring& name);

    /// Told of the connection's errors. Does nothing here.
    virtual void handleError(const NETexception& error);

    /// handleError, with the connection's lock wholly released.
    void onError(const NETexception& error) override;
    /// "Connection from <peerAddress>" and a newline.
    void description(COLostream& stream) override;

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
