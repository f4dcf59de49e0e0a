// TSLdocumentTemplate.h - the element "template": the root of every template file, the templates
// a file defines by name or match, and the calls of templates.
//
//   <template name="row"><value-of select="Name"/></template>        defines "row", writes nothing
//   <template select="ClientList/Client[1]" ref="row"/>              calls it for the first client
//   <template ref="common.tsl#header"/>                              a template of another file
//   <template file="footer.tsl"/>                                    another file's root template
//
// A file's root template renders its children for the data it is applied to. "select" chooses
// the node a template works on (empty: the data itself). A call renders its target with that
// node, and the target's own "select" is bound against it; while it renders, the context's
// document root is the target's file, so its "apply-templates", same-file "ref"s and error
// reports concern that file. "file" wins over "ref"; the children of a calling template are
// never rendered. Files named by "file" or by the file part of a "ref" are taken from the
// template cache at every call, relative to the directory of the template's own file, so a
// changed file is read again; a same-file "ref" is looked up once and remembered.
#pragma once

#include "TSLdocument.h"
#include "TSLdocumentSelect.h"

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
    /// A template standing in a tree: binds "select" and makes its call. Without "file" and
    /// "ref" it is a definition: it writes nothing and binds nothing.
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Renders the template as the root of its file, as a call's target or for
    /// "apply-templates": binds "select", then makes its call, or else renders its children
    /// with the node.
    void renderTemplate(TREinstance& data, COLostream& out, TSLrenderContext& context);
    /// Renders the template that "file" or "ref" names with the node and answers true; false
    /// when neither is set. Errors: the template cache's for a file that cannot be read,
    /// "template not found " and the name (TSL_ERROR_PLACEMENT), "template calls nested too
    /// deeply: " and the called name (TSL_ERROR_RENDER) past TSL_MAX_CALL_DEPTH calls, and the
    /// target's own, after the context's document root has been set back.
    bool callTemplate(TREinstance& node, COLostream& out, TSLrenderContext& context);
    /// Stores the root, registers the template there under its name and its match (when not
    /// empty), then hands the root to every child in order: the later template of a name wins.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;

private:
    TSLdocumentSelect Select;
    /// The target of a same-file "ref", once found (it lives in the same tree).
    TSLdocumentTemplate* pSameFileTarget = nullptr;
};
