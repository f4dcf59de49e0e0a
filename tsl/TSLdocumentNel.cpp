// TSLdocumentNel.cpp - the element "nel": writes nothing.
#include "TSLdocumentNel.h"

TRE_RECORD_DEFINE(TSLdocumentNel, "nel", false, TSLdocumentNel_FIELDS)

void TSLdocumentNel::render(TREinstance&, COLostream&, TSLrenderContext&) {}
