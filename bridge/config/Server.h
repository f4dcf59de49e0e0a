// Server.h - the settings of one inbound LLP server ("Encryptor" in the web interface).
//
// The port it listens on, the KOVA MS sender route its messages take, the security attributes
// copied into each message's file descriptor, when the peer gets its acknowledgement, and the
// engine that builds the ACK and NAK. AckGeneration is declared as an AckEngine and holds an
// AckEngineQsd or an AckEngineNoQsd; the XML form names the actual type. Setters store their
// values unchanged. Read and written under KOVAconfigurationLock() (Configuration.h).
#pragma once

#include "AckEngine.h"
#include "KOVArecordSetter.h"
#include "TREcppRecord.h"

#define Server_SIMPLE_FIELDS(FIELD)                                                                          \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(unsigned int, PollTime, pollTime)                                                                  \
    FIELD(bool, WaitForAckFromKOVAMS, waitForAckFromKOVAMS)                                                  \
    FIELD(unsigned int, Port, port)                                                                          \
    FIELD(bool, DiscardDuplicateMessages, discardDuplicateMessages)                                          \
    FIELD(COLstring, Route, route)                                                                           \
    FIELD(bool, Encryption, encryption)                                                                      \
    FIELD(bool, Signature, signature)                                                                        \
    FIELD(COLstring, PublicKeyLdapAddress, publicKeyLdapAddress)                                             \
    FIELD(COLstring, PublicKeyLdapBaseDN, publicKeyLdapBaseDN)                                               \
    FIELD(COLstring, PublicKeyLdapDN, publicKeyLdapDN)                                                       \
    FIELD(COLstring, CertificateURL, certificateURL)

#define Server_FIELDS(FIELD) Server_SIMPLE_FIELDS(FIELD) FIELD(AckEngine, AckGeneration, ackGeneration)

class Server : public TREcppClass {
    TRE_RECORD(Server, TREcppClass, Server_FIELDS)
public:
    /// One setter per simple member, set followed by the member's name.
    Server_SIMPLE_FIELDS(KOVA_SETTER_DECLARATION)

        /// Gives AckGeneration a new engine of the type (a registered engine type, such as
        /// AckEngineNoQsd::type()), which starts from its own defaults; the previous engine is
        /// deleted. Failed precondition "pEngine != 0" for a type whose objects are not engines.
        void setAckGenerationType(TREtypeComplex& type);

    /// "Server 1", PollTime 0, no waiting for KOVA MS, port 5500, duplicates kept, route
    /// "LocalSender", no encryption or signature, empty LDAP and certificate settings, and a
    /// new AckEngineQsd that generates with "autoack.qsd" (VerificationMode 0).
    void setDefaults();
};
