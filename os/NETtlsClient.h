// NETtlsClient.h - the client side of a TLS session over bytes that its connection moves itself.
//
// The session never touches a socket: the connection hands it what the server sent (receive) and
// sends what it produces (output), so nothing here can block the network thread.
//
//   NETtlsClient tls("mail.example.org");      // the handshake's first message is in output()
//   tls.receive(bytes, count);                 // on with the handshake, or decrypt into input()
//   if (tls.isEstablished()) tls.send(text, length);
//
// The server's certificate must chain to an authority of the system's trust store (OpenSSL's
// default paths, which the SSL_CERT_FILE and SSL_CERT_DIR environment variables can replace) and
// name the host: a dotted address must be one of its IP addresses, a name one of its DNS names.
// The store is read anew for each session, so an updated store needs no restart.
#pragma once

#include "COLstring.h"

#include <cstdint>
#include <memory>

class COLfifoBuffer;

class NETtlsClient {
public:
    /// Starts the handshake with the server known as host. Throws COLerror (0x80000100) when
    /// OpenSSL cannot set the session up.
    explicit NETtlsClient(const COLstring& host);
    ~NETtlsClient();
    NETtlsClient(const NETtlsClient&) = delete;
    NETtlsClient& operator=(const NETtlsClient&) = delete;

    /// Takes bytes received from the server: goes on with the handshake, then decrypts every
    /// complete record into input(). Throws COLerror (0x80000100) when the handshake fails, the
    /// certificate is refused ("The server's certificate was refused: <reason>.") or a record is
    /// broken; the session is of no use after that.
    void receive(const void* data, uint32_t size);
    /// Encrypts the bytes into output(). Only once established. Throws COLerror (0x80000100) when
    /// the session has failed.
    void send(const void* data, uint32_t size);

    /// Whether the handshake is done and the server verified.
    bool isEstablished() const;

    /// Decrypted bytes not yet taken.
    COLfifoBuffer& input();
    /// Encrypted bytes not yet sent to the server.
    COLfifoBuffer& output();

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
