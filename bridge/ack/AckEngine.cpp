// AckEngine.cpp - the acknowledgement engine record: answers HL7 messages and judges replies.
#include "AckEngine.h"

#include "TREinstanceSimple.h"

// Keeps the engine's settings in record members and answers with the two fixed texts.
// onInitialized fills the members that are still null, so the replies have a text even in a new
// record. The two generate methods take the engine's lock and ignore the message.
TRE_RECORD_DEFINE(AckEngine, "AckEngine", false, AckEngine_FIELDS)

const char* const AckEngine::DefaultAckMessage = "MSH|^~\\&|||||||ACK|XXX|P|2.4|\rMSA|AA|XXX|\r";
// "AE": a standard peer reads "AA" as accepted and would drop the refused message.
const char* const AckEngine::DefaultNackMessage = "MSH|^~\\&|||||||NACK|XXX|P|2.4|\rMSA|AE|XXX|\r";

namespace {

/// Whether the field's member holds no value yet.
template <class Field>
bool hasNoValue(const Field& field) {
    // A field with no instance, or one that is not simple, counts as having a value and is left
    // alone.
    const TREinstance* pInstance = field.instance();
    return pInstance && pInstance->classType() == eSimple &&
           static_cast<const TREinstanceSimple*>(pInstance)->value().baseType() == TREvariantTypeEnum::eNull;
}

} // namespace

void AckEngine::setSendAckOnGenerateAckError(bool sendAck) { pMember->SendAckOnGenerateAckError = sendAck; }

void AckEngine::setVerificationMode(unsigned int mode) { pMember->VerificationMode = mode; }

void AckEngine::setAckMessage(const COLstring& text) { pMember->AckMessage = text; }

void AckEngine::setNackMessage(const COLstring& text) { pMember->NackMessage = text; }

void AckEngine::onInitialized() {
    TREcppClass::onInitialized();
    // Tests for null and not for false, so a stored false or 0 or an empty text is kept.
    if (hasNoValue(pMember->SendAckOnGenerateAckError)) {
        pMember->SendAckOnGenerateAckError = false;
    }
    if (hasNoValue(pMember->VerificationMode)) {
        pMember->VerificationMode = 0u;
    }
    if (hasNoValue(pMember->AckMessage)) {
        pMember->AckMessage = COLstring(DefaultAckMessage);
    }
    if (hasNoValue(pMember->NackMessage)) {
        pMember->NackMessage = COLstring(DefaultNackMessage);
    }
}

// The lock is not recursive: an override that already holds it must read ackMessage() itself, as
// calling this method would deadlock.
COLstring AckEngine::generateAck(const COLstring&) {
    std::lock_guard<std::mutex> lock(engineLock());
    return ackMessage();
}

COLstring AckEngine::generateNack(const COLstring&) {
    std::lock_guard<std::mutex> lock(engineLock());
    return nackMessage();
}

unsigned int AckEngine::verifyAck(const COLstring&, const COLstring&) { return Accepted; }
