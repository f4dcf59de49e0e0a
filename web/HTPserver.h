// HTPserver.h - the HTTP server base: listens, builds one request handler per accepted peer and
// keeps the list of live connections.
//
// Each accepted peer gets the handler createRequestHandler returns (an HTPconnection unless a
// derived class says otherwise); it reads one request, answers it and closes. Peers are bounded:
// at most maxConnections live connections (one accepted beyond is closed at once), and each
// connection is closed without an answer when it stays silent for idleTimeout or has not brought
// its whole request requestTimeout after the accept. A file body is sent a piece at a time as the
// socket drains (NETconnection::setContentSource), so each connection holds at most
// NETconnection::ContentPieceSize bytes of it. The list is guarded by the server lock; the
// handlers all run on the network thread.
#pragma once

#include "COLstring.h"
#include "NETserverListener.h"

#include <cstdint>
#include <memory>

class HTPconnection;
class HTPcontentTypeTable;

class HTPserver : public NETserverListener {
public:
    /// A connection silent this long (ms) is closed; so is one whose answer does not drain.
    static constexpr uint32_t DefaultIdleTimeout = 30000;
    /// A connection without a whole request this long (ms) after the accept is closed.
    static constexpr uint32_t DefaultRequestTimeout = 60000;
    /// The most live connections.
    static constexpr uint32_t DefaultMaxConnections = 128;

    /// Not listening; the content-type table holds the standard rows.
    HTPserver();
    /// Closes the listening socket, then disconnects and releases every live connection.
    ~HTPserver() override;

    /// Starts listening on the port at the local address (network order; AnyAddress for all).
    void listen(uint16_t port, uint32_t localAddress = AnyAddress) override;
    /// Builds the request handler for acceptedSocket and lists it, under the server lock; closes
    /// the peer at once when maxConnections are live.
    void onConnectionAccepted() override;
    /// The new handler for acceptedSocket: an HTPconnection here.
    virtual HTPconnection* createRequestHandler();
    /// Releases the connection and takes it off the list; one not listed is left alone.
    void removeConnection(HTPconnection* connection);
    /// How many connections are live.
    uint32_t connectionCount();
    /// The most bytes of a file body that one live connection has held unsent at once
    /// (NETconnection::peakContentBytesHeld).
    uint32_t peakFileBytesHeld();

    /// The server's content type for a file-name extension.
    COLstring contentType(const COLstring& extension) const;
    void addContentType(const COLstring& extension, const COLstring& type);
    const HTPcontentTypeTable& contentTypes() const;

    /// The bounds on peers; set them before listening.
    uint32_t idleTimeout() const;
    void setIdleTimeout(uint32_t milliseconds);
    uint32_t requestTimeout() const;
    void setRequestTimeout(uint32_t milliseconds);
    uint32_t maxConnections() const;
    void setMaxConnections(uint32_t count);

protected:
    /// Closes the listening socket, waits for its handlers, then disconnects and releases every
    /// live connection, each once no other thread runs a handler of it. A derived server whose
    /// handlers or connections use its own members calls it first in its destructor; again, it
    /// does nothing.
    void shutDown();

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
