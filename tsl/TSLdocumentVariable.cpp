// TSLdocumentVariable.cpp - the element "variable": sets a variable of the rendering to the selected
// instance.
#include "TSLdocumentVariable.h"

TRE_RECORD_DEFINE(TSLdocumentVariable, "variable", false, TSLdocumentVariable_FIELDS)

void TSLdocumentVariable::render(TREinstance&, COLostream&, TSLrenderContext&) { failNotRendered(); }
