// FMTlineFeedConvert.cpp - prints a message with its line breaks turned into the stream's line end.
#include "FMTlineFeedConvert.h"

#include "COLostream.h"
#include "FMTfunctions.h"

FMTlineFeedConvert::FMTlineFeedConvert(const char* text, const char* lineEnd)
    : pText(text), LineEnd(lineEnd) {}

void FMTlineFeedConvert::PrintOn(COLostream& stream) const {
    stream << FMTmakeMessagePrintable(COLstring(pText), LineEnd, COLstring::npos);
}

COLostream& operator<<(COLostream& stream, const FMTlineFeedConvert& converter) {
    converter.PrintOn(stream);
    return stream;
}
