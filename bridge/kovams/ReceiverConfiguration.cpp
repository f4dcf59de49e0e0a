// ReceiverConfiguration.cpp - what the service keeps of the KOVA MS receiver.
#include "ReceiverConfiguration.h"
#include "KOVAinstallationSettings.h"
#include "KOVAroutes.h"
#include "KOVAsharedConstants.h"

// Defines the receiver's record, its setters and its route operations, and fills it with a default
// set-up. The field list macro drives both the record definition and the setters, so a simple
// member added there gets both. The route methods pass the record's vector to the shared
// templates, which check the index. receiverSetDefaults works through the public setters and then
// resets the routes already present.
TRE_RECORD_DEFINE(ReceiverConfiguration, "ReceiverConfiguration", false, ReceiverConfiguration_FIELDS)
ReceiverConfiguration_SIMPLE_FIELDS(KOVA_SETTER)

    uint32_t ReceiverConfiguration::countOfReceiverRoute() const {
    return receiverRoutes().size();
}

ReceiverRoute& ReceiverConfiguration::receiverRoute(uint32_t index) {
    return KOVAroute(receiverRoutes(), index);
}

ReceiverRoute& ReceiverConfiguration::addReceiverRoute() { return KOVAaddRoute(receiverRoutes()); }

void ReceiverConfiguration::removeReceiverRoute(uint32_t index) { KOVAremoveRoute(receiverRoutes(), index); }

void receiverSetDefaults(ReceiverConfiguration& receiver) {
    // The slash is added here, so the names below are appended directly and the stored paths stay
    // relative.
    const COLstring directory = KOVAreceiverDirectory + "/";
    receiver.setLogDirectory(directory + "logs/");
    receiver.setIncomingDirectory(directory + "incoming/");
    receiver.setCpaDirectory(directory + "CPA/");
    receiver.setSigningCertsDirectory(directory + "signingcerts/");
    receiver.setServiceMap(directory + "servicemap.xml");
    receiver.setQueueMap("");
    receiver.setPasswordFile(KOVApasswordFile);
    receiver.setKeyStore(KOVAdummyKeyStoreFile);
    receiver.setTrustStore(KOVAtrustStoreFile);
    receiver.setMyPartyId("receiver");
    receiver.setMyDomain(KOVAloopbackHost);
    // receiverWriteServiceMap puts this port into the addresses of both handlers.
    receiver.setMyPort(8080);
    receiver.setKeyStorePassword("keyStorePassword");
    receiver.setTrustStorePassword("trustStorePassword");
    receiver.setLogLevel("error");
    receiver.setMaxLogSize(10000000);
    receiver.setLogArchive(true);
    receiver.setSignatureRequired(false);
    receiver.setPayloadToDb(false);
    receiver.setUsePersistentCache(false);
    receiver.setApplevelCaching(true);
    receiver.setMaxCacheEntries(1000);
    receiver.setMaxCacheBytes(10000000);
    // Taken from the same two settings as the sender's defaults, so both sides start with the same
    // key and seed.
    receiver.setServiceKey(KOVAinstallationSettings::defaultServiceKey());
    receiver.setServiceSeed(KOVAinstallationSettings::defaultServiceSeed());
    // Resets the existing routes only; a record without routes stays without them.
    for (uint32_t index = 0; index < receiver.countOfReceiverRoute(); ++index) {
        receiverRouteSetDefaults(receiver.receiverRoute(index));
    }
}
