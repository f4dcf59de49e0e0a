// HL7preProcessor.h - reads an HL7 message's delimiters from the start of its MSH segment.
//
// Holds no state. The delimiter list comes out in the order the tokenizer's token types
// follow: segment terminator (always CR), field separator, component separator, repetition
// separator, subcomponent separator. The escape character stands apart: it is no delimiter.
#pragma once

#include <vector>

class HL7preProcessor {
public:
    /// Checks that the zero-terminated text starts with "MSH" and the four encoding
    /// characters, fills the list (sized to 5) from CR and bytes 3, 4, 5 and 7, sets the escape
    /// character to byte 6, and returns the text from byte 8 on (the field separator that ends
    /// MSH-2). Throws COLerror 0x80000100 "<text> is invalid since it should start with an MSH
    /// segment." when "MSH" (upper case) is not its start, and "'<text>' is invalid since it is
    /// too short." when it ends before byte 8; list and escape character are then unchanged.
    /// The delimiters are not checked against each other.
    const char* preProcess(const char* text, std::vector<char>& delimiters, char& escape) const;
};
