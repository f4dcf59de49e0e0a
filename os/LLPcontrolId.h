// LLPcontrolId.h - the control id that ties an HL7 acknowledgement to the message it answers.
//
// A message names itself in MSH-10, its message control id; an acknowledgement names the message
// it answers in MSA-2. Both are read as exact bytes, the whole field (components included), with
// the field separator that MSH's fourth character gives (for an answer without MSH, the character
// after "MSA"). Segments end in CR, LF or CR LF.
#pragma once

#include <cstddef>
#include <string>

class LLPcontrolId {
public:
    /// The MSH-10 of the message into id; false (id empty) when it has no MSH segment or an
    /// empty MSH-10.
    static bool ofMessage(const char* bytes, size_t size, std::string& id);
    /// The MSA-2 of the answer into id; false (id empty) when it has no MSA segment or an empty
    /// MSA-2.
    static bool ofAnswer(const char* bytes, size_t size, std::string& id);
    /// Field number of the first segment with that three-letter name into value, numbered as HL7
    /// numbers it (MSH-1 is the separator itself, so MSH-9 is the message type), with the
    /// separator of MSH (or of the segment itself when there is no MSH); false (value empty) when
    /// the segment or the field is missing or empty.
    static bool ofField(const char* bytes, size_t size, const char* segment, unsigned number,
                        std::string& value);
};
