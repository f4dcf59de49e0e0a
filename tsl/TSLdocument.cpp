// TSLdocument.cpp - the base of every element of a TSL template.
#include "TSLdocument.h"

#include "COLerror.h"
#include "TREinstanceComplex.h"
#include "TREtypeComplex.h"

TRE_RECORD_DEFINE_ABSTRACT(TSLdocument, "TSLdocument", false, TSLdocument_FIELDS)

void TSLdocument::render(TREinstance&, COLostream&, TSLrenderContext&) {
    throw COLerror(COLstring(typeName()) + " is not a TSL type", TSL_ERROR_PLACEMENT);
}

void TSLdocument::setDocumentRoot(TSLdocumentRoot* pRoot) { pDocumentRoot = pRoot; }
