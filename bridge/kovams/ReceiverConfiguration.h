// ReceiverConfiguration.h - what the service keeps of the KOVA MS receiver.
//
// The Receiver member of KOVAmsConfiguration: the receiver's directories and files (relative to
// the executable's directory, "/" as separator, directories ending with "/"), its party id,
// host and port, the settings the service only passes on to receiver.xml, the service key and
// seed, and the receiver routes. Setters store their values unchanged.
#pragma once

#include "KOVArecordSetter.h"
#include "ReceiverRoute.h"
#include "TREcppRecord.h"

#define ReceiverConfiguration_SIMPLE_FIELDS(FIELD)                                                           \
    FIELD(COLstring, LogDirectory, logDirectory)                                                             \
    FIELD(COLstring, IncomingDirectory, incomingDirectory)                                                   \
    FIELD(COLstring, CpaDirectory, cpaDirectory)                                                             \
    FIELD(COLstring, SigningCertsDirectory, signingCertsDirectory)                                           \
    FIELD(COLstring, ServiceMap, serviceMap)                                                                 \
    FIELD(COLstring, QueueMap, queueMap)                                                                     \
    FIELD(COLstring, PasswordFile, passwordFile)                                                             \
    FIELD(COLstring, KeyStore, keyStore)                                                                     \
    FIELD(COLstring, TrustStore, trustStore)                                                                 \
    FIELD(COLstring, MyPartyId, myPartyId)                                                                   \
    FIELD(COLstring, MyDomain, myDomain)                                                                     \
    FIELD(unsigned int, MyPort, myPort)                                                                      \
    FIELD(COLstring, KeyStorePassword, keyStorePassword)                                                     \
    FIELD(COLstring, TrustStorePassword, trustStorePassword)                                                 \
    FIELD(COLstring, LogLevel, logLevel)                                                                     \
    FIELD(unsigned int, MaxLogSize, maxLogSize)                                                              \
    FIELD(bool, LogArchive, logArchive)                                                                      \
    FIELD(bool, SignatureRequired, signatureRequired)                                                        \
    FIELD(bool, PayloadToDb, payloadToDb)                                                                    \
    FIELD(bool, UsePersistentCache, usePersistentCache)                                                      \
    FIELD(bool, ApplevelCaching, applevelCaching)                                                            \
    FIELD(unsigned int, MaxCacheEntries, maxCacheEntries)                                                    \
    FIELD(unsigned int, MaxCacheBytes, maxCacheBytes)                                                        \
    FIELD(COLstring, ServiceKey, serviceKey)                                                                 \
    FIELD(COLstring, ServiceSeed, serviceSeed)

#define ReceiverConfiguration_FIELDS(FIELD)                                                                  \
    ReceiverConfiguration_SIMPLE_FIELDS(FIELD)                                                               \
        FIELD(TREcppMemberVector<::ReceiverRoute>, ReceiverRoute, receiverRoutes)

class ReceiverConfiguration : public TREcppClass {
    TRE_RECORD(ReceiverConfiguration, TREcppClass, ReceiverConfiguration_FIELDS)
public:
    /// One setter per simple member, set followed by the member's name.
    ReceiverConfiguration_SIMPLE_FIELDS(KOVA_SETTER_DECLARATION)

        /// The number of receiver routes.
        uint32_t countOfReceiverRoute() const;
    /// The route at the index (0-based, below the count).
    ReceiverRoute& receiverRoute(uint32_t index);
    /// Appends a route, its members empty, and returns it.
    ReceiverRoute& addReceiverRoute();
    /// Removes the route at the index; the later ones move one place forward.
    void removeReceiverRoute(uint32_t index);
};

/// Gives the members their defaults and every route present the route defaults; keeps the
/// routes' number and order. The service key and seed come from the installation settings.
void receiverSetDefaults(ReceiverConfiguration& receiver);
