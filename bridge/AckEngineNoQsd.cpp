// AckEngineNoQsd.cpp - the acknowledgement engine that builds its replies from the MSH segment.
#include "AckEngineNoQsd.h"

#include "ACKmshBuilder.h"
#include "COLerror.h"

TRE_RECORD_DEFINE(AckEngineNoQsd, "AckEngineNoQsd", false, AckEngineNoQsd_FIELDS)

COLstring AckEngineNoQsd::generateAck(const COLstring& message) {
    std::lock_guard<std::mutex> lock(engineLock());
    try {
        // The lock spans both calls: the type stays in the shared builder, so a generateNack
        // between them could change what this build returns.
        pBuilder->setMessageType("ACK");
        return pBuilder->build(message);
    } catch (const COLerror&) {
        return sendAckOnGenerateAckError() ? ackMessage() : nackMessage();
    }
}

COLstring AckEngineNoQsd::generateNack(const COLstring& message) {
    std::lock_guard<std::mutex> lock(engineLock());
    try {
        pBuilder->setMessageType("NACK");
        return pBuilder->build(message);
    } catch (const COLerror&) {
        // Unlike generateAck, this asks no setting: a failed build still gets the negative text.
        return nackMessage();
    }
}
