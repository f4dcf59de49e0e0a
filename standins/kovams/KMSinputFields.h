// KMSinputFields.h - the answers that KOVA MS's Java tools read from their standard input.
//
// Each field ends with CR, as the service writes them; LF and CR LF end a field too, so a person
// typing at a terminal is understood alike. The last field may also end with the input.
#pragma once

#include <cstdio>
#include <string>

class KMSinputFields {
public:
    /// Fields read from the stream (not owned).
    explicit KMSinputFields(std::FILE* stream) : Stream(stream) {}

    /// The next field, without its line end; false when the input has ended before one.
    bool next(std::string& field);

private:
    std::FILE* Stream;
    bool AfterCr = false; ///< the last field ended with CR: an LF right after it belongs to it
};
