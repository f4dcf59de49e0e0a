// TSLdocumentValueOf.cpp - the element "value-of": writes the value of the selected simple instance.
#include "TSLdocumentValueOf.h"

TRE_RECORD_DEFINE(TSLdocumentValueOf, "value-of", false, TSLdocumentValueOf_FIELDS)

void TSLdocumentValueOf::render(TREinstance&, COLostream&, TSLrenderContext&) { failNotRendered(); }
