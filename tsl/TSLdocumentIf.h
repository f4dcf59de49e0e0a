// TSLdocumentIf.h - the element "if": its children, when the test expression is true.
//
//   <if test="Name='LAB'">the lab</if>
//   <if test="true()">always</if>
//
// The test is read at the first rendering and kept; a test that does not read keeps nothing, so
// every rendering fails the same way. It is evaluated on the data with the rendering's
// variables, and must give a boolean.
#pragma once

#include "TSLdocument.h"

#include <memory>

#define TSLdocumentIf_FIELDS(FIELD)                                                                          \
    FIELD(COLstring, test, test)                                                                             \
    FIELD(TREcppMemberVector<TSLdocument>, Children, children)

class TSLdocumentIf : public TSLdocument {
    TRE_RECORD(TSLdocumentIf, TSLdocument, TSLdocumentIf_FIELDS)
public:
    /// Renders the children with the same data when the test is true, nothing when it is
    /// false. Throws "test must evaluate to a boolean value " and the test text
    /// (TSL_ERROR_RENDER) for any other result; the expression reader's and evaluation's errors
    /// pass on.
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Stores the root and hands it to every element below.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;
    /// Registers the functions "false" and "true", once per registry.
    static void registerFunctions();

private:
    struct Parsed;
    /// Null until the test has been read.
    std::unique_ptr<Parsed> pParsed;
};
