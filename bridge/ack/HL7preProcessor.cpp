// HL7preProcessor.cpp - reads an HL7 message's delimiters from the start of its MSH segment.
#include "HL7preProcessor.h"

#include "COLerror.h"
#include "COLstring.h"

#include <cstring>

// Picks the delimiters from fixed byte positions: "MSH|^~\&|" gives CR, |, ^, ~ and & as the list,
// the backslash as escape, and a return pointer at the second |.
const char* HL7preProcessor::preProcess(const char* text, std::vector<char>& delimiters, char& escape) const {
    if (std::strncmp(text, "MSH", 3) != 0) {
        COLstring description(text);
        description += " is invalid since it should start with an MSH segment.";
        throw COLerror(description, COL_ERROR_GENERAL);
    }
    // The prefix test proves only three bytes exist, so this stops at the first NUL before
    // anything beyond it is read.
    for (int i = 3; i < 8; ++i) {
        if (text[i] == '\0') {
            COLstring description("'");
            description += text;
            description += "' is invalid since it is too short.";
            throw COLerror(description, COL_ERROR_GENERAL);
        }
    }
    delimiters.resize(5);
    delimiters[0] = '\r';
    delimiters[1] = text[3];
    delimiters[2] = text[4];
    delimiters[3] = text[5];
    delimiters[4] = text[7];
    escape = text[6];
    return text + 8;
}
