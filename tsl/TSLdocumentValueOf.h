// TSLdocumentValueOf.h - the element "value-of": writes the value of the selected simple instance.
//
//   <value-of select="Name" toUpper="true"/>
//   <value-of select="ClientList/printIntoHtml()"/>
//
// The value's text (TREvariant::toString) is upper-cased with "toUpper", then given a lower-case
// first character with "firstCharacterToLower" (ASCII letters only), and written escaped for
// HTML (XMLiosDataFilter), since values reach pages. "disableOutputEscaping" writes it as it
// stands: only for markup that the service itself made, never for a value a request carries.
// The HTML of "printIntoHtml()" is escaped already and is written as it stands. The first
// rendering registers "printIntoHtml".
#pragma once

#include "TSLdocument.h"
#include "TSLdocumentSelect.h"

#define TSLdocumentValueOf_FIELDS(FIELD)                                                                     \
    FIELD(COLstring, select, select)                                                                         \
    FIELD(bool, toUpper, toUpper)                                                                            \
    FIELD(bool, firstCharacterToLower, firstCharacterToLower)                                                \
    FIELD(bool, disableOutputEscaping, disableOutputEscaping)

class TSLdocumentValueOf : public TSLdocument {
    TRE_RECORD(TSLdocumentValueOf, TSLdocument, TSLdocumentValueOf_FIELDS)
public:
    /// Writes the selected value. Throws "cannot get the value of a non simple instance " and
    /// the "select" text (TSL_ERROR_RENDER) for a record or list, and the binding's errors;
    /// nothing is written then.
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Also keeps the attributes: a page writes a few values per table row.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;

private:
    struct Attributes {
        COLstring Select;
        bool ToUpper = false;
        bool FirstCharacterToLower = false;
        bool DisableOutputEscaping = false;
    };
    /// The attributes as the record holds them now.
    Attributes recordAttributes();
    void renderWith(const Attributes& attributes, TREinstance& data, COLostream& out,
                    TSLrenderContext& context);

    TSLdocumentSelect Select;
    bool HasKeptAttributes = false;
    Attributes KeptAttributes;
};
