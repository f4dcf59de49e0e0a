// Client.cpp - the settings of one outbound LLP client.
#include "Client.h"
#include "AckEngineQsd.h"
#include "KOVAackEngineMember.h"
#include "KOVAsharedConstants.h"

// Builds the record's getters and plain setters from the field lists; only the engine switch and
// the defaults are written by hand.
TRE_RECORD_DEFINE(Client, "Client", false, Client_FIELDS)
Client_SIMPLE_FIELDS(KOVA_SETTER)

    void Client::setAckVerificationType(TREtypeComplex& type) {
    KOVAsetAckEngineType(pMember->AckVerification, type);
}

void Client::setDefaults() {
    setName("Client 1");
    setPollTime(100);
    setHostAddress(KOVAloopbackHost);
    setHostPort(5000);
    setConnectionTimeOut(3000);
    setAckTimeOut(10000);
    setRetryCount(10);
    auto* pEngine = new AckEngineQsd;
    // The member owns the engine from here on, so the code below fills it through a reference and
    // never deletes it.
    pMember->AckVerification.setObject(pEngine);
    AckEngineQsd& engine = *pEngine;
    engine.setVerificationQsdFileName(KOVAackVerificationQsd);
    engine.setVerificationMode(1);
    engine.setAckMessage("");
    engine.setNackMessage("");
}
