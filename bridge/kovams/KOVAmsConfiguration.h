// KOVAmsConfiguration.h - what the service knows of KOVA MS, the outside messaging system.
//
// The KovaMs member of the service's configuration: KOVA MS's password file and key store
// (paths relative to the executable's directory), the key and seed of its password proof, and
// the sender's and receiver's configurations as nested records. The controller copies the
// password file, key store, key and seed into the sender and the receiver.
#pragma once

#include "KOVArecordSetter.h"
#include "ReceiverConfiguration.h"
#include "SenderConfiguration.h"
#include "TREcppRecord.h"

#define KOVAmsConfiguration_SIMPLE_FIELDS(FIELD)                                                             \
    FIELD(COLstring, PasswordFile, passwordFile)                                                             \
    FIELD(bool, ValidKeyStore, validKeyStore)                                                                \
    FIELD(COLstring, KeyStoreFile, keyStoreFile)                                                             \
    FIELD(COLstring, OriginalKeyStoreFile, originalKeyStoreFile)                                             \
    FIELD(COLstring, ServiceKey, serviceKey)                                                                 \
    FIELD(COLstring, ServiceSeed, serviceSeed)

#define KOVAmsConfiguration_FIELDS(FIELD)                                                                    \
    KOVAmsConfiguration_SIMPLE_FIELDS(FIELD) FIELD(SenderConfiguration, Sender, sender)                      \
        FIELD(ReceiverConfiguration, Receiver, receiver)

class KOVAmsConfiguration : public TREcppClass {
    TRE_RECORD(KOVAmsConfiguration, TREcppClass, KOVAmsConfiguration_FIELDS)
public:
    /// One setter per simple member, set followed by the member's name.
    KOVAmsConfiguration_SIMPLE_FIELDS(KOVA_SETTER_DECLARATION)

        /// The placeholder key store, no password proof yet, then the sender's and the receiver's
        /// defaults.
        void setDefaults();
};
