// Client.h - the settings of one outbound LLP client ("Decryptor" in the web interface).
//
// The peer to which the client's delivery thread sends the messages that KOVA MS delivers for
// it, the times and resend count of the exchange, and the engine that judges the peer's
// acknowledgements. AckVerification is declared as an AckEngine and holds an AckEngineQsd or an
// AckEngineNoQsd; the XML form names the actual type. Setters store their values unchanged:
// a HostPort above 65,535 is kept as given and refused when the client starts.
// Like every record of the configuration tree, it is read and written under
// KOVAconfigurationLock() (Configuration.h).
#pragma once

#include "AckEngine.h"
#include "KOVArecordSetter.h"
#include "TREcppRecord.h"

#define Client_SIMPLE_FIELDS(FIELD)                                                                          \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(unsigned int, PollTime, pollTime)                                                                  \
    FIELD(COLstring, HostAddress, hostAddress)                                                               \
    FIELD(unsigned int, HostPort, hostPort)                                                                  \
    FIELD(unsigned int, ConnectionTimeOut, connectionTimeOut)                                                \
    FIELD(unsigned int, AckTimeOut, ackTimeOut)                                                              \
    FIELD(unsigned int, RetryCount, retryCount)

#define Client_FIELDS(FIELD) Client_SIMPLE_FIELDS(FIELD) FIELD(AckEngine, AckVerification, ackVerification)

class Client : public TREcppClass {
    TRE_RECORD(Client, TREcppClass, Client_FIELDS)
public:
    /// One setter per simple member: setName, setPollTime, setHostAddress, setHostPort,
    /// setConnectionTimeOut, setAckTimeOut, setRetryCount.
    Client_SIMPLE_FIELDS(KOVA_SETTER_DECLARATION)

        /// Gives AckVerification an engine of the type (a registered engine type, such as
        /// AckEngineQsd::type()): the member's record takes the type and its members, and a new
        /// engine of that type is bound to it; the previous engine is deleted. The new engine
        /// starts from its own defaults. Failed precondition "pEngine != 0" for a type whose
        /// objects are not engines.
        void setAckVerificationType(TREtypeComplex& type);

    /// "Client 1", PollTime 100, the loopback host, port 5000, ConnectionTimeOut 3000,
    /// AckTimeOut 10000, RetryCount 10, and a new AckEngineQsd that verifies with
    /// "ack_verify.qsd" (VerificationMode 1, empty fixed texts).
    void setDefaults();
};
