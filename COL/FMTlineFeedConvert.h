// FMTlineFeedConvert.h - prints a message with its line breaks turned into the stream's line end.
//
//   stream << FMTlineFeedConvert(message.c_str(), stream.getNewLine());
//
// The service writes the HL7 messages and acknowledgements it receives and sends into its log this
// way, so that each segment stands on a line of its own.
#pragma once

#include "COLstring.h"

class COLostream;

class FMTlineFeedConvert {
public:
    /// The text is not copied and must outlive the object; the line end is copied. A null text
    /// prints nothing.
    FMTlineFeedConvert(const char* text, const char* lineEnd);

    /// Writes FMTmakeMessagePrintable of the text with the line end and no length limit.
    void PrintOn(COLostream& stream) const;

private:
    const char* pText;
    COLstring LineEnd;
};

/// Calls PrintOn.
COLostream& operator<<(COLostream& stream, const FMTlineFeedConvert& converter);
