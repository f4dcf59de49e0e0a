// TSLdocumentEndl.cpp - the element "endl": one line feed.
#include "TSLdocumentEndl.h"

#include "COLostream.h"

TRE_RECORD_DEFINE(TSLdocumentEndl, "endl", false, TSLdocumentEndl_FIELDS)

void TSLdocumentEndl::render(TREinstance&, COLostream& out, TSLrenderContext&) { out << '\n'; }
