// NETtlsTest.cpp - a connection upgraded to TLS against a blocking OpenSSL peer.
#include "COLstring.h"
#include "MTevent.h"
#include "NETconnection.h"
#include "NETexception.h"
#include "TestLoopback.h"
#include "TestTlsCertificates.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <csignal>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

/// One connection on 127.0.0.1: "PLAIN\n" in the clear, then a TLS handshake with the certificate
/// and an echo of everything until the client goes.
class TlsEchoPeer {
public:
    TlsEchoPeer(const std::string& certificate, const std::string& key) {
        Listener = listenLocal(&Port);
        // The port is filled in before the thread starts, so port() needs no lock. The paths are
        // captured by value because the thread can outlive the caller's strings.
        Thread = std::thread([this, certificate, key] { serve(certificate, key); });
    }
    // Joins before closing, since serve() still uses the listener. accept has no time limit of its
    // own, so a test must connect a client or this join never returns.
    ~TlsEchoPeer() {
        Thread.join();
        ::close(Listener);
    }
    uint16_t port() const { return Port; }
    /// Whether the handshake succeeded; after the peer is done.
    bool handshakeDone() {
        Thread.join();
        // The destructor joins again, and joining a thread already joined throws. An empty thread
        // takes its place.
        Thread = std::thread([] {});
        return Handshaken;
    }

private:
    void serve(const std::string& certificate, const std::string& key) {
        // OpenSSL writes with write(2): a client that has gone would raise SIGPIPE here.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int connection = ::accept(Listener, nullptr, nullptr);
        // A client that falls silent for 10 s makes the pending read fail, so serve() ends and the
        // joins return.
        timeval limit{10, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::send(connection, "PLAIN\n", 6, MSG_NOSIGNAL);
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(context, certificate.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM);
        SSL* session = SSL_new(context);
        SSL_set_fd(session, connection);
        // A client that refuses the certificate breaks off here, which leaves Handshaken false and
        // skips the echo loop.
        Handshaken = SSL_accept(session) == 1;
        char buffer[16 * 1024];
        int got;
        while (Handshaken && (got = SSL_read(session, buffer, sizeof buffer)) > 0) {
            SSL_write(session, buffer, got);
        }
        SSL_free(session);
        SSL_CTX_free(context);
        ::close(connection);
    }

    int Listener = -1;
    uint16_t Port = 0;
    bool Handshaken = false;
    std::thread Thread;
};

/// Keeps what it reads and the first error reported.
class Client : public NETconnection {
public:
    // Handlers run on the network thread and use the members below, so the connection must be out
    // of use before they are destroyed.
    ~Client() override {
        disconnect();
        waitUntilUnused();
    }
    void onReadable() override {
        char buffer[1000];
        uint32_t got;
        // Reads until nothing is left, locking only to append, so a waiting test can look at the
        // bytes between chunks.
        while ((got = read(buffer, sizeof buffer)) != 0) {
            std::lock_guard<std::mutex> guard(Mutex);
            Received.append(buffer, got);
        }
        Arrived.signal();
    }
    void onError(const NETexception& error) override {
        std::lock_guard<std::mutex> guard(Mutex);
        Error = error.Description();
        Failed.signal();
    }
    /// Waits up to 30 s until count bytes have been read.
    bool waitForBytes(size_t count) {
        for (int i = 0; i < 300; ++i) {
            // Checked before waiting, so bytes that came earlier count. The count is the total
            // since the client was created, not what is new.
            if (received().size() >= count) {
                return true;
            }
            Arrived.wait(100);
        }
        return false;
    }
    std::string received() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Received;
    }
    std::string error() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Error;
    }

    MTevent Arrived, Failed;

private:
    std::mutex Mutex;
    std::string Received, Error;
};

} // namespace

TEST(NETtlsThreads, UpgradedConnectionCarriesLargeDataBothWays) {
    const TestTlsCertificates& certificates = TestTlsCertificates::instance();
    TlsEchoPeer peer(certificates.ServerCert, certificates.ServerKey);
    Client client;
    // By name: the certificate's DNS name is checked.
    client.connect("localhost", peer.port());
    // The clear text must be read before the upgrade, or it would be taken for part of the
    // handshake.
    ASSERT_TRUE(client.waitForBytes(6));
    EXPECT_EQ("PLAIN\n", client.received());
    EXPECT_FALSE(client.isEncrypted());

    client.startTls();
    EXPECT_THROW(client.startTls(), NETexception);
    // Written at once, during the handshake: it waits for it, then goes out in many records.
    std::string payload;
    for (int i = 0; payload.size() < 1000000; ++i) {
        payload += "line " + std::to_string(i) + "\r\n";
    }
    // Fifteen full pieces and a last one of 16970 bytes; each write must accept its whole piece.
    for (size_t at = 0; at < payload.size(); at += 65536) {
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(65536, payload.size() - at));
        ASSERT_EQ(count, client.write(payload.data() + at, count));
    }
    ASSERT_TRUE(client.waitForBytes(6 + payload.size())) << client.error();
    // Compared as a plain condition, so a failure does not print a megabyte twice.
    EXPECT_TRUE(client.received() == "PLAIN\n" + payload);
    EXPECT_TRUE(client.isEncrypted());
    EXPECT_EQ("", client.error());
    // The peer echoes until the client goes, so closing first lets handshakeDone() join at once.
    client.close();
    EXPECT_TRUE(peer.handshakeDone());
}

TEST(NETtlsThreads, RefusedCertificateReachesOnErrorAndCloses) {
    const TestTlsCertificates& certificates = TestTlsCertificates::instance();
    struct Case {
        const std::string& Certificate;
        const std::string& Key;
        const char* Reason;
    } cases[] = {
        {certificates.UntrustedCert, certificates.UntrustedKey, "self-signed certificate"},
        {certificates.OtherNameCert, certificates.OtherNameKey, "IP address mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reason);
        TlsEchoPeer peer(c.Certificate, c.Key);
        Client client;
        // Connecting by address makes the second case fail on the address rather than on a host
        // name.
        client.connect("127.0.0.1", peer.port());
        ASSERT_TRUE(client.waitForBytes(6));
        client.startTls();
        // Written while the handshake is pending. The peer reads data only after a completed
        // handshake, so the false handshakeDone() below also shows that it never read this.
        client.write("secret\n", 7);
        ASSERT_TRUE(client.Failed.wait(30000));
        EXPECT_NE(std::string::npos, client.error().find("The server's certificate was refused: "))
            << client.error();
        EXPECT_NE(std::string::npos, client.error().find(c.Reason)) << client.error();
        EXPECT_FALSE(client.isConnected());
        EXPECT_FALSE(client.isEncrypted());
        EXPECT_FALSE(peer.handshakeDone());
    }
}

TEST(NETtls, StartTlsNeedsAConnectionWithoutTls) {
    Client client;
    // Never connected, so there is no stream to upgrade; the refused call must leave the state
    // unchanged.
    EXPECT_THROW(client.startTls(), NETexception);
    EXPECT_FALSE(client.isEncrypted());
}
