// TSLdocumentVariable.cpp - the element "variable": sets a variable of the rendering to the selected
// instance.
#include "TSLdocumentVariable.h"

#include "TSLrenderContext.h"

TRE_RECORD_DEFINE(TSLdocumentVariable, "variable", false, TSLdocumentVariable_FIELDS)

void TSLdocumentVariable::render(TREinstance& data, COLostream&, TSLrenderContext& context) {
    TREinstance& node = Select.bind(select(), data, context);
    context.variables.setVariable(name().c_str(), &node);
}
