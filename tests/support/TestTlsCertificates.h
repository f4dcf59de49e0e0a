// TestTlsCertificates.h - a certificate authority and server certificates made for the TLS tests.
//
// The first call to instance() creates, in a temporary directory removed at exit, an EC P-256
// authority and three server certificates with their keys (PEM files), valid from a day ago to
// 30 days ahead:
//   ServerCert     signed by the authority, for DNS:localhost and IP:127.0.0.1
//   OtherNameCert  signed by the authority, for DNS:mail.example.org only
//   UntrustedCert  self-signed, for DNS:localhost and IP:127.0.0.1; nobody trusts it
// It then sets SSL_CERT_FILE to the authority's file, so that every OpenSSL context that loads
// the default trust store from then on trusts the authority. Call it before any TLS session
// starts; the variable is never changed afterwards. A failed step throws std::runtime_error
// naming the step.
#pragma once

#include "TestTempDir.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class TestTlsCertificates {
public:
    /// The certificates of this process, made on first use (any thread; made once).
    static const TestTlsCertificates& instance() {
        static const TestTlsCertificates certificates;
        return certificates;
    }

    /// The authority's certificate, which SSL_CERT_FILE names.
    std::string CaFile;
    /// Signed by the authority for DNS:localhost and IP:127.0.0.1, and its key.
    std::string ServerCert, ServerKey;
    /// Signed by the authority for DNS:mail.example.org only, and its key.
    std::string OtherNameCert, OtherNameKey;
    /// Self-signed for DNS:localhost and IP:127.0.0.1, and its key.
    std::string UntrustedCert, UntrustedKey;

    TestTlsCertificates(const TestTlsCertificates&) = delete;
    TestTlsCertificates& operator=(const TestTlsCertificates&) = delete;

private:
    struct KeyFree {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    struct CertificateFree {
        void operator()(X509* certificate) const { X509_free(certificate); }
    };
    using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
    using Certificate = std::unique_ptr<X509, CertificateFree>;

    TestTlsCertificates() {
        Key authorityKey = newKey();
        Certificate authority =
            newCertificate(1, "KOVA test authority", authorityKey.get(), nullptr, authorityKey.get(),
                           {{NID_basic_constraints, "critical,CA:TRUE"},
                            {NID_key_usage, "critical,keyCertSign,cRLSign"},
                            {NID_subject_key_identifier, "hash"}});
        CaFile = writeCertificate("ca.pem", authority.get());

        const std::vector<std::pair<int, std::string>> server = {
            {NID_basic_constraints, "critical,CA:FALSE"},
            {NID_key_usage, "critical,digitalSignature"},
            {NID_ext_key_usage, "serverAuth"},
            {NID_subject_key_identifier, "hash"},
            {NID_authority_key_identifier, "keyid:always"}};
        Key serverKey = newKey();
        std::vector<std::pair<int, std::string>> extensions = server;
        extensions.push_back({NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"});
        Certificate serverCertificate =
            newCertificate(2, "localhost", serverKey.get(), authority.get(), authorityKey.get(), extensions);
        ServerCert = writeCertificate("server.pem", serverCertificate.get());
        ServerKey = writeKey("server.key", serverKey.get());

        Key otherKey = newKey();
        extensions = server;
        extensions.push_back({NID_subject_alt_name, "DNS:mail.example.org"});
        Certificate otherCertificate = newCertificate(3, "mail.example.org", otherKey.get(), authority.get(),
                                                      authorityKey.get(), extensions);
        OtherNameCert = writeCertificate("other-name.pem", otherCertificate.get());
        OtherNameKey = writeKey("other-name.key", otherKey.get());

        // Self-signed: its own key signs it and it names itself as issuer.
        Key untrustedKey = newKey();
        extensions = {{NID_basic_constraints, "critical,CA:FALSE"},
                      {NID_key_usage, "critical,digitalSignature"},
                      {NID_ext_key_usage, "serverAuth"},
                      {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"}};
        Certificate untrustedCertificate =
            newCertificate(4, "localhost", untrustedKey.get(), nullptr, untrustedKey.get(), extensions);
        UntrustedCert = writeCertificate("untrusted.pem", untrustedCertificate.get());
        UntrustedKey = writeKey("untrusted.key", untrustedKey.get());

        if (::setenv("SSL_CERT_FILE", CaFile.c_str(), 1) != 0) {
            throw std::runtime_error("TestTlsCertificates: setenv SSL_CERT_FILE failed");
        }
    }

    /// Throws when an OpenSSL step failed, with the step's name and OpenSSL's first error.
    static void check(bool ok, const char* step) {
        if (!ok) {
            char reason[256] = "";
            ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
            ERR_clear_error();
            throw std::runtime_error(std::string("TestTlsCertificates: ") + step + " failed: " + reason);
        }
    }

    static Key newKey() {
        Key key(EVP_EC_gen("P-256"));
        check(key != nullptr, "EVP_EC_gen");
        return key;
    }

    /// A certificate for the key with the common name, signed by the issuer's key; a null issuer
    /// makes it self-issued.
    static Certificate newCertificate(long serial, const char* commonName, EVP_PKEY* key, X509* issuer,
                                      EVP_PKEY* issuerKey,
                                      const std::vector<std::pair<int, std::string>>& extensions) {
        Certificate certificate(X509_new());
        check(certificate != nullptr, "X509_new");
        X509* made = certificate.get();
        check(X509_set_version(made, 2) == 1, "X509_set_version");
        check(ASN1_INTEGER_set(X509_get_serialNumber(made), serial) == 1, "ASN1_INTEGER_set");
        check(X509_gmtime_adj(X509_getm_notBefore(made), -24L * 60 * 60) != nullptr, "X509_gmtime_adj");
        check(X509_gmtime_adj(X509_getm_notAfter(made), 30L * 24 * 60 * 60) != nullptr, "X509_gmtime_adj");
        X509_NAME* name = X509_get_subject_name(made);
        check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char*>("KOVA tests"), -1, -1,
                                         0) == 1,
              "X509_NAME_add_entry_by_txt");
        check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0) == 1,
              "X509_NAME_add_entry_by_txt");
        check(X509_set_issuer_name(made, issuer ? X509_get_subject_name(issuer) : name) == 1,
              "X509_set_issuer_name");
        check(X509_set_pubkey(made, key) == 1, "X509_set_pubkey");

        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer ? issuer : made, made, nullptr, nullptr, 0);
        for (const auto& extension : extensions) {
            X509_EXTENSION* converted =
                X509V3_EXT_conf_nid(nullptr, &context, extension.first, extension.second.c_str());
            check(converted != nullptr, "X509V3_EXT_conf_nid");
            const int added = X509_add_ext(made, converted, -1);
            X509_EXTENSION_free(converted);
            check(added == 1, "X509_add_ext");
        }
        check(X509_sign(made, issuerKey, EVP_sha256()) > 0, "X509_sign");
        return certificate;
    }

    std::string writeCertificate(const char* name, X509* certificate) const {
        const std::string path = Directory / name;
        FILE* file = std::fopen(path.c_str(), "w");
        check(file != nullptr, "fopen");
        const bool written = PEM_write_X509(file, certificate) == 1;
        check(std::fclose(file) == 0 && written, "PEM_write_X509");
        return path;
    }

    std::string writeKey(const char* name, EVP_PKEY* key) const {
        const std::string path = Directory / name;
        FILE* file = std::fopen(path.c_str(), "w");
        check(file != nullptr, "fopen");
        const bool written = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        check(std::fclose(file) == 0 && written, "PEM_write_PrivateKey");
        return path;
    }

    TestTempDir Directory;
};
