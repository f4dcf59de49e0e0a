// KMSinputFields.cpp - the answers that KOVA MS's Java tools read from their standard input.
#include "KMSinputFields.h"

bool KMSinputFields::next(std::string& field) {
    field.clear();
    int c = std::fgetc(Stream);
    if (AfterCr && c == '\n') {
        c = std::fgetc(Stream);
    }
    AfterCr = false;
    for (; c != EOF; c = std::fgetc(Stream)) {
        if (c == '\r' || c == '\n') {
            AfterCr = c == '\r';
            return true;
        }
        field += static_cast<char>(c);
    }
    return !field.empty();
}
