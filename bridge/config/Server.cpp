// Server.cpp - the settings of one inbound LLP server.
#include "Server.h"
#include "AckEngineQsd.h"
#include "KOVAackEngineMember.h"
#include "KOVAsharedConstants.h"

// Expands the field lists into the record's type data and one setter per simple member, and fills
// a server with starting values. Calling setDefaults again replaces the acknowledgement engine as
// well as the plain settings.
TRE_RECORD_DEFINE(Server, "Server", false, Server_FIELDS)
Server_SIMPLE_FIELDS(KOVA_SETTER)

    void Server::setAckGenerationType(TREtypeComplex& type) {
    KOVAsetAckEngineType(pMember->AckGeneration, type);
}

void Server::setDefaults() {
    setName("Server 1");
    setPollTime(0);
    setWaitForAckFromKOVAMS(false);
    setPort(5500);
    setDiscardDuplicateMessages(false);
    setRoute("LocalSender");
    setEncryption(false);
    setSignature(false);
    setPublicKeyLdapAddress("");
    setPublicKeyLdapBaseDN("");
    setPublicKeyLdapDN("");
    setCertificateURL("");
    auto* pEngine = new AckEngineQsd;
    pMember->AckGeneration.setObject(pEngine);
    AckEngineQsd& engine = *pEngine;
    // The engine's other members keep the values it was constructed with.
    engine.setGenerationQsdFileName(KOVAackGenerationQsd);
    engine.setVerificationMode(0);
}
