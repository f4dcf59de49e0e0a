// AckEngine.h - the acknowledgement engine record: answers HL7 messages and judges replies.
//
// Every Server owns one to answer the messages it receives, every Client one to judge the
// replies of its peer. The engine is a record ("AckEngine"), stored with its owner; the derived
// types ("AckEngineNoQsd", "AckEngineQsd") build or verify for real. Used on its own it answers
// every message with its fixed texts and accepts every reply.
//
// generateAck and generateNack always return a whole reply: an engine that fails to build one
// answers with its fixed text instead. Several threads may call them on one engine at once:
// each call holds the engine's lock.
#pragma once

#include "TREcppRecord.h"

#include <mutex>

#define AckEngine_FIELDS(FIELD)                                                                              \
    FIELD(bool, SendAckOnGenerateAckError, sendAckOnGenerateAckError)                                        \
    FIELD(unsigned int, VerificationMode, verificationMode)                                                  \
    FIELD(COLstring, AckMessage, ackMessage)                                                                 \
    FIELD(COLstring, NackMessage, nackMessage)

class AckEngine : public TREcppClass {
    TRE_RECORD(AckEngine, TREcppClass, AckEngine_FIELDS)

public:
    /// What verifyAck answers.
    enum EVerdict : unsigned int {
        Accepted = 0,             ///< a positive acknowledgement
        NotAnAcknowledgement = 2, ///< not the acknowledgement the verification definition expects
        NotMatching = 3           ///< an acknowledgement of another message
    };

    /// The default fixed ACK: "MSH|^~\&|||||||ACK|XXX|P|2.4|" CR "MSA|AA|XXX|" CR.
    static const char* const DefaultAckMessage;
    /// The default fixed NACK: "MSH|^~\&|||||||NACK|XXX|P|2.4|" CR "MSA|AE|XXX|" CR.
    static const char* const DefaultNackMessage;

    /// When building an ACK fails: true answers with AckMessage, false with NackMessage.
    void setSendAckOnGenerateAckError(bool sendAck);
    /// How much verifyAck checks: 0 nothing, 1 that the reply is an acknowledgement, 2 also that
    /// it matches the message. Only an AckEngineQsd reads it.
    void setVerificationMode(unsigned int mode);
    /// The fixed ACK.
    void setAckMessage(const COLstring& text);
    /// The fixed NACK.
    void setNackMessage(const COLstring& text);

    /// Fills each member that has no value (a new record, or an XML form that lacks it) with
    /// its default: false, 0 and the two default texts.
    void onInitialized() override;

    /// The ACK for the message. Here: AckMessage.
    virtual COLstring generateAck(const COLstring& message);
    /// The NACK for the message. Here: NackMessage.
    virtual COLstring generateNack(const COLstring& message);
    /// The verdict on the peer's reply to the message (EVerdict). Here: Accepted, always.
    virtual unsigned int verifyAck(const COLstring& reply, const COLstring& message);

protected:
    /// Held by generateAck and generateNack, so that one engine builds one reply at a time.
    std::mutex& engineLock() const { return EngineLock; }

private:
    mutable std::mutex EngineLock;
};
