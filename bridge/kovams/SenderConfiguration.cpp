// SenderConfiguration.cpp - what the service keeps of the KOVA MS sender.
#include "SenderConfiguration.h"
#include "KOVAinstallationSettings.h"
#include "KOVAroutes.h"
#include "KOVAsharedConstants.h"

// Defines the sender's record, its setters and its route operations, and fills it with a default
// set-up. One field list macro produces the simple members and their setters, while the routes
// live in a vector reached through the shared route templates, which check each index.
// senderSetDefaults overwrites the simple members through the setters and then resets each route
// already present, without adding or removing one.
TRE_RECORD_DEFINE(SenderConfiguration, "SenderConfiguration", false, SenderConfiguration_FIELDS)
SenderConfiguration_SIMPLE_FIELDS(KOVA_SETTER)

    uint32_t SenderConfiguration::countOfSenderRoute() const {
    return senderRoutes().size();
}

SenderRoute& SenderConfiguration::senderRoute(uint32_t index) { return KOVAroute(senderRoutes(), index); }

SenderRoute& SenderConfiguration::addSenderRoute() { return KOVAaddRoute(senderRoutes()); }

void SenderConfiguration::removeSenderRoute(uint32_t index) { KOVAremoveRoute(senderRoutes(), index); }

void senderSetDefaults(SenderConfiguration& sender) {
    const COLstring directory = KOVAsenderDirectory + "/";
    // The nine directories from here to the temporary one are those that senderInstall creates. A
    // directory member added here has to be added to its list as well.
    sender.setFileDescriptorDirectory(directory + "filedescriptors/");
    sender.setOutgoingDirectory(directory + "outgoing/");
    sender.setAckDirectory(directory + "filesend_acks/");
    sender.setProcessedDirectory(directory + "processed/");
    sender.setIncomingDirectory(directory + "incoming/");
    sender.setCpaDirectory(directory + "CPA/");
    sender.setSigningCertsDirectory(directory + "signingcerts/");
    sender.setLogDirectory(directory + "logs/");
    sender.setTempFilesDirectory(directory + "temp/");
    sender.setRouteMap(directory + "routemap.xml");
    sender.setEncryptionTemplate(directory + "encryptiontemplate.xml");
    // Has no trailing slash, unlike the directories above.
    sender.setLdapCachePath(directory + "ldapCache");
    sender.setPasswordFile(KOVApasswordFile);
    sender.setKeyStore(KOVAdummyKeyStoreFile);
    // The same file that the receiver's defaults use as TrustStore; the default passwords of the
    // two also match.
    sender.setTrustedCerts(KOVAtrustStoreFile);
    // receiverRouteSetDefaults expects this party id, the loopback host and port 8080 from its
    // sending party. Changing one of the three here alone would make the two default set-ups
    // disagree.
    sender.setMyPartyId("sender");
    sender.setMyDomain(KOVAloopbackHost);
    sender.setMyPort(8080);
    sender.setKeyStorePassword("keyStorePassword");
    sender.setTrustedCertsPassword("trustStorePassword");
    sender.setLogLevel("error");
    sender.setMaxLogSize(10000000);
    sender.setLogArchive(true);
    sender.setFilePollMode("loop");
    sender.setFilePollInterval(1);
    sender.setFileDescriptorFormat("XML");
    sender.setDbType("access");
    sender.setDbPollInterval(5);
    sender.setMaxAttempts(1000);
    sender.setResponseToDb(false);
    sender.setDataReadTimeOut(30);
    sender.setConnectionTimeOut(30);
    sender.setDelayedRetry(true);
    sender.setDelayedRetryInterval(3600);
    sender.setMaxDelayedRetries(160);
    sender.setLdapKeyRetrieval(true);
    sender.setLdapCache(true);
    sender.setLdapCacheTimeoutHours(24);
    sender.setSyncReply(true);
    sender.setAckRequested(false);
    sender.setSignedAck(false);
    sender.setUseWebProxy(false);
    sender.setProxyHost("");
    sender.setProxyPort("");
    sender.setProxyUser("");
    sender.setProxyPassword("");
    sender.setUseLdapProxy(false);
    sender.setLdapProxyRoute("");
    sender.setLdapProxyService("");
    sender.setLdapProxyAction("");
    sender.setService(true);
    // The receiver's defaults read the same two settings, so a fresh sender and receiver share key
    // and seed.
    sender.setServiceKey(KOVAinstallationSettings::defaultServiceKey());
    sender.setServiceSeed(KOVAinstallationSettings::defaultServiceSeed());
    // Runs over the routes already there, so their number and order are kept; with no routes the
    // loop does nothing.
    for (uint32_t index = 0; index < sender.countOfSenderRoute(); ++index) {
        senderRouteSetDefaults(sender.senderRoute(index));
    }
}
