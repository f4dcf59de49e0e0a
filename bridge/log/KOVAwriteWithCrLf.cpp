// KOVAwriteWithCrLf.cpp - the one conversion of lone line feeds to CR LF.
#include "KOVAwriteWithCrLf.h"

#include "COLostream.h"
#include "COLsink.h"

#include <cstring>

bool KOVAwriteWithCrLf(COLsink& sink, const char* data, uint32_t count, bool afterCarriageReturn) {
    if (count == 0) {
        return afterCarriageReturn;
    }
    // Runs without a lone LF go out whole; a CR goes in front of each lone LF.
    uint32_t runStart = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (data[i] != '\n') {
            continue;
        }
        const bool precededByCr = i == 0 ? afterCarriageReturn : data[i - 1] == '\r';
        if (!precededByCr) {
            if (i > runStart) {
                sink.write(data + runStart, i - runStart);
            }
            sink.write("\r", 1);
            runStart = i;
        }
    }
    sink.write(data + runStart, count - runStart);
    return data[count - 1] == '\r';
}

void KOVAwriteWithCrLf(COLostream& stream, const COLstring& text) {
    COLstring converted;
    KOVAwriteWithCrLf(converted, text.c_str(), text.size(), false);
    stream << converted;
}
