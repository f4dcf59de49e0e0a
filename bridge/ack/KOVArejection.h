// KOVArejection.h - the built-in replies of an LLP server to frames it cannot take at all.
//
// A frame that is no HL7 message, or that is longer than the frame limit, writes nothing for
// KOVA MS and is answered with MSA-1 "AR" (rejected: sending it again will not help) instead of
// the engine's NACK, whose "AE" invites a resend:
//
//   MSH|^~\&|||||||ACK|XXX|P|2.4|<CR>MSA|AR|XXX|The message is not an HL7 message.<CR>
//
// A frame too long keeps its first bytes: when they hold an MSH segment, the reply is built from
// it as an engine builds an ACK (ACKmshBuilder), else it is the text above with its own MSA-3.
#pragma once

#include "COLstring.h"

#include <cstdint>

class KOVArejection {
public:
    /// MSA-3 of the reply to a frame that is no HL7 message.
    static const char* const NotHl7Text;
    /// How many bytes of a frame that is no HL7 message the log shows, escaped.
    static constexpr uint32_t LoggedBytes = 64;

    /// Whether the frame is an HL7 message: it starts with "MSH" and the encoding characters, as
    /// the pre-processor of the engines requires. An empty frame is none.
    static bool isHl7(const COLstring& message);
    /// The reply to a frame that is no HL7 message.
    static COLstring notHl7Reply();
    /// MSA-3 of the reply to a frame longer than the limit: "The message is longer than <limit>
    /// bytes."
    static COLstring tooLongText(uint32_t limit);
    /// The reply to a frame longer than the limit whose first bytes are head: built from its MSH
    /// segment, or the built-in MSH when head holds none that can be read.
    static COLstring tooLongReply(const COLstring& head, uint32_t limit);
};
