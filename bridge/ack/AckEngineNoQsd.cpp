// AckEngineNoQsd.cpp - the acknowledgement engine that builds its replies from the MSH segment.
#include "AckEngineNoQsd.h"

#include "ACKmshBuilder.h"
#include "COLerror.h"

TRE_RECORD_DEFINE(AckEngineNoQsd, "AckEngineNoQsd", false, AckEngineNoQsd_FIELDS)

namespace {

// Made once: a message type made for each reply would cost an allocation per message.
const COLstring& ackType() {
    static const COLstring type("ACK");
    return type;
}

const COLstring& nackType() {
    static const COLstring type("NACK");
    return type;
}

} // namespace

COLstring AckEngineNoQsd::generateAck(const COLstring& message) {
    std::lock_guard<std::mutex> lock(engineLock());
    try {
        pBuilder->setMessageType(ackType());
        return pBuilder->build(message);
    } catch (const COLerror&) {
        return sendAckOnGenerateAckError() ? ackMessage() : nackMessage();
    }
}

COLstring AckEngineNoQsd::generateNack(const COLstring& message) {
    std::lock_guard<std::mutex> lock(engineLock());
    try {
        pBuilder->setMessageType(nackType());
        return pBuilder->build(message);
    } catch (const COLerror&) {
        return nackMessage();
    }
}
