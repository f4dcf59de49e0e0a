// TSLdocumentVariable.h - the element "variable": sets a variable of the rendering to the selected instance.
//
//   <variable name="client" select="ClientList/Client[1]"/>
//   <value-of select="$client/Name"/>
//
// The rendering has one flat table of variables: a variable stays set for every element rendered
// after it - after the loop pass, branch or called template that set it, in other files too -
// until a later "variable" of the same name replaces it. The table refers to the instance; it
// does not copy it.
#pragma once

#include "TSLdocument.h"
#include "TSLdocumentSelect.h"

#define TSLdocumentVariable_FIELDS(FIELD)                                                                    \
    FIELD(COLstring, select, select)                                                                         \
    FIELD(COLstring, name, name)

class TSLdocumentVariable : public TSLdocument {
    TRE_RECORD(TSLdocumentVariable, TSLdocument, TSLdocumentVariable_FIELDS)
public:
    /// Sets the variable "name" to the selected node, of any kind; writes nothing. The binding's
    /// errors pass on, and the variable is then left as it was.
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;

private:
    TSLdocumentSelect Select;
};
