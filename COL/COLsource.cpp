// COLsource.cpp - the producing end of a byte stream.
#include "COLsource.h"

#include "COLerror.h"

// Drives one full copy from source to sink and leaves the source ready to run again.
void COLsource::writeAll(uint32_t chunkSize) {
    if (!hasNext()) {
        throw COLerror("This COLsource object has no next() value (ie. there is no COLsink to write to).",
                       COL_ERROR_GENERAL);
    }
    setEndOfSource(false);
    COLsink& sink = next();
    if (!sink.readAll(*this)) {
        // The body runs at least once, since it is writeChunk that finds the end.
        do {
            writeChunk(chunkSize);
        } while (!isEndOfSource());
        sink.flush();
    }
    sink.onEndStream();
    resetSourcePosition();
}
