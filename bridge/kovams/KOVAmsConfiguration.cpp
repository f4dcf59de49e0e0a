// KOVAmsConfiguration.cpp - what the service knows of KOVA MS, the outside messaging system.
#include "KOVAmsConfiguration.h"
#include "KOVAsharedConstants.h"

TRE_RECORD_DEFINE(KOVAmsConfiguration, "KOVAmsConfiguration", false, KOVAmsConfiguration_FIELDS)
KOVAmsConfiguration_SIMPLE_FIELDS(KOVA_SETTER)

    void KOVAmsConfiguration::setDefaults() {
    setPasswordFile(KOVApasswordFile);
    setValidKeyStore(false);
    setKeyStoreFile(KOVAdummyKeyStoreFile);
    setOriginalKeyStoreFile("");
    setServiceKey("");
    setServiceSeed("");
    senderSetDefaults(sender());
    receiverSetDefaults(receiver());
}
