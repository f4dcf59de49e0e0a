// TSLtestReload.h - a test element "test-reload" that makes the template cache read its own
// file again while the file is rendering: it gives the file a new write time, then gets it.
#pragma once

#include "TSLdocument.h"

#include <memory>

class TSLdocumentRoot;

#define TSLtestReload_FIELDS(FIELD) FIELD(COLstring, file, file)

class TSLtestReload : public TSLdocument {
    TRE_RECORD(TSLtestReload, TSLdocument, TSLtestReload_FIELDS)
public:
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;

    /// The root the last reload got.
    static std::shared_ptr<TSLdocumentRoot> Reloaded;
};
