// TSLdocumentSwitch.h - the element "switch": the "case" of the selected value, else "default".
//
//   <switch select="Status">
//     <case value="up">running</case>
//     <case value="down">stopped</case>
//     <default>unknown: <value-of select=""/></default>
//   </switch>
//
// The selected value's text (TREvariant::toString) is compared with each case's "value" byte
// for byte: case counts, nothing is trimmed, numbers are not read as numbers (5 matches "5",
// not "05"). The chosen branch renders with the selected value as its data. Of two cases with
// the same value the later one is chosen. The cases are found through an index from value to
// case, built at the first rendering.
#pragma once

#include "COLrefHashTable.h"
#include "TSLdocument.h"
#include "TSLdocumentCase.h"
#include "TSLdocumentDefault.h"
#include "TSLdocumentSelect.h"

#define TSLdocumentSwitch_FIELDS(FIELD)                                                                      \
    FIELD(COLstring, select, select)                                                                         \
    FIELD(TREcppMemberVector<TSLdocumentCase>, case_, cases)                                                 \
    FIELD(TSLdocumentDefault, default_, defaultBranch)

class TSLdocumentSwitch : public TSLdocument {
    TRE_RECORD(TSLdocumentSwitch, TSLdocument, TSLdocumentSwitch_FIELDS)
public:
    /// Renders the case whose value is the selected value's text, else the default (which
    /// writes nothing when the template has none). Throws "cannot get the value of a non simple
    /// instance " and the "select" text (TSL_ERROR_RENDER) for a record or list, and the
    /// binding's errors; nothing is written then.
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Stores the root and hands it to every case in order, then to the default.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;

private:
    /// Fills the index afresh when its count differs from the number of cases: at the first
    /// rendering, and at every one when two cases share a value.
    void indexCases();

    TSLdocumentSelect Select;
    /// The case of each value text (not owned: the cases belong to the record).
    COLrefHashTable<COLstring, TSLdocumentCase*> Index{10};
};
