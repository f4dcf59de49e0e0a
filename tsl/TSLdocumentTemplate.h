// TSLdocumentTemplate.h - the element "template": the root of every template file, and the
// templates a file defines by name or match.
//
// The root template of a file renders its children for the data it is applied to. A template
// written inside a file registers itself in its file by name or match when the file's document
// root is set; calling templates ("file", "ref") and "select" render from a later stage on.
#pragma once

#include "TSLdocument.h"

#define TSLdocumentTemplate_FIELDS(FIELD)                                                                    \
    FIELD(COLstring, select, select)                                                                         \
    FIELD(TREcppMemberVector<TSLdocument>, Children, children)                                               \
    FIELD(COLstring, file, file)                                                                             \
    FIELD(COLstring, ref, ref)                                                                               \
    FIELD(COLstring, name, name)                                                                             \
    FIELD(COLstring, match, match)

class TSLdocumentTemplate : public TSLdocument {
    TRE_RECORD(TSLdocumentTemplate, TSLdocument, TSLdocumentTemplate_FIELDS)
public:
    /// A template standing in a tree: the call it makes (not rendered yet).
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Renders the template as the root of its file: its children with the data as given.
    /// Failed "template is not rendered yet" for a template with "select", "file" or "ref".
    void renderTemplate(TREinstance& data, COLostream& out, TSLrenderContext& context);
    /// Stores the root, registers the template there under its name and its match (when not
    /// empty), then hands the root to every child in order: the later template of a name wins.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;
};
