// TSLtestFail.cpp - a test element "test-fail" that fails as it renders.
#include "TSLtestFail.h"

#include "COLerror.h"
#include "COLostream.h"

TRE_RECORD_DEFINE(TSLtestFail, "test-fail", false, TSLtestFail_FIELDS)

void TSLtestFail::render(TREinstance&, COLostream& out, TSLrenderContext&) {
    out << mark();
    if (inFile()) {
        throw COLerror(message(), 7, "other.tsl", TSL_ERROR_IN_FILE);
    }
    throw COLerror(message(), TSL_ERROR_RENDER);
}
