// NETtlsClient.cpp - the client side of a TLS session over bytes that its connection moves itself.
#include "NETtlsClient.h"

#include "COLerror.h"
#include "COLfifoBuffer.h"
#include "COLfifoBufferRead.h"
#include "COLfifoBufferWrite.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

constexpr uint32_t FifoSize = 16 * 1024;
/// The most plaintext one record holds.
constexpr int RecordSize = 16 * 1024;

[[noreturn]] void fail(const COLstring& text) { throw COLerror(text, COL_ERROR_GENERAL); }

/// OpenSSL's reason for the last failure of this thread, or a general word when it gave none.
COLstring lastReason() {
    const unsigned long code = ERR_peek_last_error();
    const char* reason = code ? ERR_reason_error_string(code) : nullptr;
    return reason ? COLstring(reason) : COLstring("protocol error");
}

struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SessionFree {
    void operator()(SSL* session) const { SSL_free(session); }
};

} // namespace

struct NETtlsClient::Member {
    std::unique_ptr<SSL_CTX, ContextFree> Context;
    std::unique_ptr<SSL, SessionFree> Session;
    /// Owned by the session once attached to it.
    BIO* FromServer = nullptr;
    BIO* ToServer = nullptr;
    bool Established = false;
    /// The server's close notification came: nothing after it is decrypted.
    bool ClosedByServer = false;
    bool Failed = false;
    COLfifoBuffer Input{FifoSize};
    COLfifoBuffer Output{FifoSize};

    void setUp(const COLstring& host);
    /// What the session wrote for the server, moved to Output.
    void collectOutput();
    /// Throws the failure of the last call, whose result was result; nothing when it only waits
    /// for more from the server.
    void check(int result, const char* what);
    void decrypt();
};

void NETtlsClient::Member::setUp(const COLstring& host) {
    if (host.size() == 0) {
        // OpenSSL would take an empty name as "check no name at all".
        fail("TLS cannot start: no host name to check the server's certificate against.");
    }
    Context.reset(SSL_CTX_new(TLS_client_method()));
    if (!Context || SSL_CTX_set_min_proto_version(Context.get(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_default_verify_paths(Context.get()) != 1) {
        fail("TLS cannot start: " + lastReason() + ".");
    }
    SSL_CTX_set_verify(Context.get(), SSL_VERIFY_PEER, nullptr);
    // A renegotiation could make a write wait for the server; a session that sends as soon as it
    // is told to has no use for one.
    SSL_CTX_set_options(Context.get(), SSL_OP_NO_RENEGOTIATION);
    Session.reset(SSL_new(Context.get()));
    if (!Session) {
        fail("TLS cannot start: " + lastReason() + ".");
    }
    FromServer = BIO_new(BIO_s_mem());
    ToServer = BIO_new(BIO_s_mem());
    if (!FromServer || !ToServer) {
        BIO_free(FromServer);
        BIO_free(ToServer);
        fail("TLS cannot start: out of memory.");
    }
    // An empty input means "wait for more", not the end of the stream.
    BIO_set_mem_eof_return(FromServer, -1);
    SSL_set_bio(Session.get(), FromServer, ToServer);
    SSL_set_connect_state(Session.get());

    X509_VERIFY_PARAM* checks = SSL_get0_param(Session.get());
    X509_VERIFY_PARAM_set_hostflags(checks, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // A dotted address is checked against the certificate's addresses, a name against its names.
    if (X509_VERIFY_PARAM_set1_ip_asc(checks, host.c_str()) != 1) {
        if (SSL_set_tlsext_host_name(Session.get(), host.c_str()) != 1 ||
            SSL_set1_host(Session.get(), host.c_str()) != 1) {
            fail("TLS cannot start: " + lastReason() + ".");
        }
    }
}

void NETtlsClient::Member::collectOutput() {
    while (const size_t pending = BIO_ctrl_pending(ToServer)) {
        const uint32_t count = pending > FifoSize ? FifoSize : static_cast<uint32_t>(pending);
        COLfifoBufferWrite request(Output, count);
        const int got = BIO_read(ToServer, request.data(), static_cast<int>(count));
        if (got <= 0) {
            return;
        }
        request.setAmountWritten(static_cast<uint32_t>(got));
    }
}

void NETtlsClient::Member::check(int result, const char* what) {
    if (result > 0) {
        return;
    }
    const int error = SSL_get_error(Session.get(), result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        return;
    }
    Failed = true;
    if (!Established) {
        const long verified = SSL_get_verify_result(Session.get());
        if (verified != X509_V_OK) {
            fail(COLstring("The server's certificate was refused: ") +
                 X509_verify_cert_error_string(verified) + ".");
        }
    }
    if (error == SSL_ERROR_ZERO_RETURN) {
        fail(COLstring(what) + ": the server ended the TLS session.");
    }
    fail(COLstring(what) + ": " + lastReason() + ".");
}

void NETtlsClient::Member::decrypt() {
    while (!ClosedByServer) {
        COLfifoBufferWrite request(Input, RecordSize);
        ERR_clear_error();
        const int got = SSL_read(Session.get(), request.data(), RecordSize);
        if (got > 0) {
            request.setAmountWritten(static_cast<uint32_t>(got));
            continue;
        }
        if (SSL_get_error(Session.get(), got) == SSL_ERROR_ZERO_RETURN) {
            ClosedByServer = true;
            return;
        }
        check(got, "TLS session failed");
        return;
    }
}

NETtlsClient::NETtlsClient(const COLstring& host) : pMember(new Member) {
    Member& m = *pMember;
    // Errors left on the network thread's queue by anything before must not be taken for ours.
    ERR_clear_error();
    m.setUp(host);
    const int result = SSL_do_handshake(m.Session.get());
    m.check(result, "TLS handshake failed");
    m.collectOutput();
}

NETtlsClient::~NETtlsClient() = default;

void NETtlsClient::receive(const void* data, uint32_t size) {
    Member& m = *pMember;
    if (m.Failed) {
        fail("TLS session failed: it cannot go on after an earlier error.");
    }
    ERR_clear_error();
    if (size != 0 && BIO_write(m.FromServer, data, static_cast<int>(size)) != static_cast<int>(size)) {
        fail("TLS session failed: out of memory.");
    }
    if (!m.Established) {
        ERR_clear_error();
        const int result = SSL_do_handshake(m.Session.get());
        // The alert that tells the server why is kept for sending.
        m.collectOutput();
        m.check(result, "TLS handshake failed");
        m.Established = result == 1;
    }
    if (m.Established) {
        m.decrypt();
    }
    m.collectOutput();
}

void NETtlsClient::send(const void* data, uint32_t size) {
    Member& m = *pMember;
    COL_PRECONDITION(m.Established);
    if (m.Failed) {
        fail("TLS session failed: it cannot go on after an earlier error.");
    }
    if (size == 0) {
        return;
    }
    // A memory channel takes every byte, so a write that stops short is a failure: the bytes
    // would be lost.
    ERR_clear_error();
    const int written = SSL_write(m.Session.get(), data, static_cast<int>(size));
    if (written != static_cast<int>(size)) {
        m.check(written, "TLS session failed");
        m.Failed = true;
        fail("TLS session failed: " + lastReason() + ".");
    }
    m.collectOutput();
}

bool NETtlsClient::isEstablished() const { return pMember->Established; }

COLfifoBuffer& NETtlsClient::input() { return pMember->Input; }

COLfifoBuffer& NETtlsClient::output() { return pMember->Output; }
