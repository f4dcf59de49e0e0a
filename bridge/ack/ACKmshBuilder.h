// ACKmshBuilder.h - builds an HL7 acknowledgement from the MSH segment of a message.
//
// The reply swaps the sending and receiving application and facility, keeps the message's
// date and time, security, processing id, version id and the fields between, carries the
// message type set here in MSH-9, "A" + the message's control id in MSH-10, and an MSA segment
// with the control id. Only the first component of each MSH field is copied; fields after
// MSH-13 and later segments are never looked at:
//
//   MSH|^~\&|SA|SF|RA|RF|TS||ADT^A01|MSG1|P|2.4<CR>...
//   -> MSH|^~\&|RA|RF|SA|SF|TS||ACK|AMSG1|P|2.4||<CR>MSA|<code>|MSG1|<CR>
//
// The MSA-1 code is "AA" for an ACK and "AE" for any other message type (a NACK).
//
// Made once per engine and reused; one thread at a time (its tokenizer and scratch copy are
// shared between calls). Building allocates the copy of the MSH segment and the reply only.
#pragma once

#include "COLstring.h"

#include <memory>

class ACKmshBuilder {
public:
    ACKmshBuilder();
    ~ACKmshBuilder();
    ACKmshBuilder(const ACKmshBuilder&) = delete;
    ACKmshBuilder& operator=(const ACKmshBuilder&) = delete;

    /// The text of MSH-9 in the next replies; "ACK" until set. "ACK" answers "AA" in MSA-1,
    /// anything else "AE".
    void setMessageType(const COLstring& messageType);
    /// The reply to the message, sized to fit however long its fields are. The message is not
    /// changed: a copy of its MSH segment is scanned, ended by a CR so that a segment ending the
    /// text keeps its last field. Throws the COLerrors of HL7preProcessor::preProcess (no "MSH"
    /// start, too short) and of PARtokenizer::setDelimiters (a repeated delimiter).
    COLstring build(const COLstring& message);
    /// The reply as build makes it, with code (two letters) in MSA-1 and the text in MSA-3, as it
    /// stands.
    COLstring build(const COLstring& message, const char* code, const COLstring& text);

private:
    struct Members;
    std::unique_ptr<Members> pMember;
};
