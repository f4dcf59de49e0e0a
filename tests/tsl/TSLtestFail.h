// TSLtestFail.h - a test element "test-fail" that fails as it renders, after writing its mark.
//
// With inFile set it throws an error that names a file and line already ("other.tsl", 7) with
// the code of such errors; otherwise a plain rendering error. Its message is the description.
#pragma once

#include "TSLdocument.h"

#define TSLtestFail_FIELDS(FIELD)                                                                            \
    FIELD(COLstring, message, message)                                                                       \
    FIELD(bool, inFile, inFile)                                                                              \
    FIELD(COLstring, mark, mark)

class TSLtestFail : public TSLdocument {
    TRE_RECORD(TSLtestFail, TSLdocument, TSLtestFail_FIELDS)
public:
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
};
