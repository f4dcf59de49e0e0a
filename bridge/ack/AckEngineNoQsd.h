// AckEngineNoQsd.h - the acknowledgement engine that builds its replies from the MSH segment.
//
// No library and no definition file: the ACK and the NACK are built by an ACKmshBuilder (see
// there for the reply's fields). A message the builder refuses (no MSH start, too short,
// repeated delimiters) is answered with the fixed texts. Every reply is accepted.
#pragma once

#include "ACKmshBuilder.h"
#include "AckEngine.h"

#define AckEngineNoQsd_FIELDS(FIELD)

class AckEngineNoQsd : public AckEngine {
    TRE_RECORD(AckEngineNoQsd, AckEngine, AckEngineNoQsd_FIELDS)

public:
    /// The built ACK; on a COLerror of the builder AckMessage when SendAckOnGenerateAckError is
    /// set, NackMessage otherwise.
    COLstring generateAck(const COLstring& message) override;
    /// The built NACK; on a COLerror of the builder NackMessage.
    COLstring generateNack(const COLstring& message) override;

private:
    /// The engine's one builder, made with it and reused under the engine's lock.
    std::unique_ptr<ACKmshBuilder> pBuilder = std::make_unique<ACKmshBuilder>();
};
