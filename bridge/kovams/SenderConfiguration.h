// SenderConfiguration.h - what the service keeps of the KOVA MS sender.
//
// The Sender member of KOVAmsConfiguration: the directories through which the LLP servers and
// the sender exchange message files, the files the service writes for the sender (relative to
// the executable's directory, "/" as separator, directories ending with "/"), its party id,
// host and port, the settings the service only passes on to sender.xml, the service key and
// seed, and the sender routes. Setters store their values unchanged.
#pragma once

#include "KOVArecordSetter.h"
#include "SenderRoute.h"
#include "TREcppRecord.h"

#define SenderConfiguration_SIMPLE_FIELDS(FIELD)                                                             \
    FIELD(COLstring, FileDescriptorDirectory, fileDescriptorDirectory)                                       \
    FIELD(COLstring, OutgoingDirectory, outgoingDirectory)                                                   \
    FIELD(COLstring, AckDirectory, ackDirectory)                                                             \
    FIELD(COLstring, ProcessedDirectory, processedDirectory)                                                 \
    FIELD(COLstring, IncomingDirectory, incomingDirectory)                                                   \
    FIELD(COLstring, CpaDirectory, cpaDirectory)                                                             \
    FIELD(COLstring, SigningCertsDirectory, signingCertsDirectory)                                           \
    FIELD(COLstring, LogDirectory, logDirectory)                                                             \
    FIELD(COLstring, TempFilesDirectory, tempFilesDirectory)                                                 \
    FIELD(COLstring, RouteMap, routeMap)                                                                     \
    FIELD(COLstring, EncryptionTemplate, encryptionTemplate)                                                 \
    FIELD(COLstring, LdapCachePath, ldapCachePath)                                                           \
    FIELD(COLstring, PasswordFile, passwordFile)                                                             \
    FIELD(COLstring, KeyStore, keyStore)                                                                     \
    FIELD(COLstring, TrustedCerts, trustedCerts)                                                             \
    FIELD(COLstring, MyPartyId, myPartyId)                                                                   \
    FIELD(COLstring, MyDomain, myDomain)                                                                     \
    FIELD(unsigned int, MyPort, myPort)                                                                      \
    FIELD(COLstring, KeyStorePassword, keyStorePassword)                                                     \
    FIELD(COLstring, TrustedCertsPassword, trustedCertsPassword)                                             \
    FIELD(COLstring, LogLevel, logLevel)                                                                     \
    FIELD(unsigned int, MaxLogSize, maxLogSize)                                                              \
    FIELD(bool, LogArchive, logArchive)                                                                      \
    FIELD(COLstring, FilePollMode, filePollMode)                                                             \
    FIELD(unsigned int, FilePollInterval, filePollInterval)                                                  \
    FIELD(COLstring, FileDescriptorFormat, fileDescriptorFormat)                                             \
    FIELD(COLstring, DbType, dbType)                                                                         \
    FIELD(unsigned int, DbPollInterval, dbPollInterval)                                                      \
    FIELD(unsigned int, MaxAttempts, maxAttempts)                                                            \
    FIELD(bool, ResponseToDb, responseToDb)                                                                  \
    FIELD(unsigned int, DataReadTimeOut, dataReadTimeOut)                                                    \
    FIELD(unsigned int, ConnectionTimeOut, connectionTimeOut)                                                \
    FIELD(bool, DelayedRetry, delayedRetry)                                                                  \
    FIELD(unsigned int, DelayedRetryInterval, delayedRetryInterval)                                          \
    FIELD(unsigned int, MaxDelayedRetries, maxDelayedRetries)                                                \
    FIELD(bool, LdapKeyRetrieval, ldapKeyRetrieval)                                                          \
    FIELD(bool, LdapCache, ldapCache)                                                                        \
    FIELD(unsigned int, LdapCacheTimeoutHours, ldapCacheTimeoutHours)                                        \
    FIELD(bool, SyncReply, syncReply)                                                                        \
    FIELD(bool, AckRequested, ackRequested)                                                                  \
    FIELD(bool, SignedAck, signedAck)                                                                        \
    FIELD(bool, UseWebProxy, useWebProxy)                                                                    \
    FIELD(COLstring, ProxyHost, proxyHost)                                                                   \
    FIELD(COLstring, ProxyPort, proxyPort)                                                                   \
    FIELD(COLstring, ProxyUser, proxyUser)                                                                   \
    FIELD(COLstring, ProxyPassword, proxyPassword)                                                           \
    FIELD(bool, UseLdapProxy, useLdapProxy)                                                                  \
    FIELD(COLstring, LdapProxyRoute, ldapProxyRoute)                                                         \
    FIELD(COLstring, LdapProxyService, ldapProxyService)                                                     \
    FIELD(COLstring, LdapProxyAction, ldapProxyAction)                                                       \
    FIELD(bool, Service, service)                                                                            \
    FIELD(COLstring, ServiceKey, serviceKey)                                                                 \
    FIELD(COLstring, ServiceSeed, serviceSeed)

#define SenderConfiguration_FIELDS(FIELD)                                                                    \
    SenderConfiguration_SIMPLE_FIELDS(FIELD)                                                                 \
        FIELD(TREcppMemberVector<::SenderRoute>, SenderRoute, senderRoutes)

class SenderConfiguration : public TREcppClass {
    TRE_RECORD(SenderConfiguration, TREcppClass, SenderConfiguration_FIELDS)
public:
    /// One setter per simple member, set followed by the member's name.
    SenderConfiguration_SIMPLE_FIELDS(KOVA_SETTER_DECLARATION)

        /// The number of sender routes.
        uint32_t countOfSenderRoute() const;
    /// The route at the index (0-based, below the count).
    SenderRoute& senderRoute(uint32_t index);
    /// Appends a route, its members empty, and returns it.
    SenderRoute& addSenderRoute();
    /// Removes the route at the index; the later ones move one place forward.
    void removeSenderRoute(uint32_t index);
};

/// Gives the members their defaults and every route present the route defaults; keeps the
/// routes' number and order. The service key and seed come from the installation settings.
void senderSetDefaults(SenderConfiguration& sender);
