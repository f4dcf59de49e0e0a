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
};
