// TSLdocumentRoot.h - one parsed template file: its element tree, its named and matched
// templates, the line of every element, and where the file lies.
//
//   std::shared_ptr<TSLdocumentRoot> root = TSLtemplateCache::get(path);
//   root->apply(data, out, nullptr);
//
// The top node of the tree is the root template, a "template" record; the reader fills it, the
// template cache hands the root to the tree (TSLdocument::setDocumentRoot), which registers the
// named and matched templates. The tables point into the tree; everything is released with the
// document root. Document roots are shared: a rendering keeps the one it renders alive, even
// when the cache reads its file again meanwhile.
#pragma once

#include "COLdateTime.h"
#include "COLstring.h"
#include "TSLrenderContext.h"

#include <cstdint>
#include <memory>

class COLostream;
class TREinstance;
class TREinstanceComplex;
class TSLdocumentTemplate;

class TSLdocumentRoot : public std::enable_shared_from_this<TSLdocumentRoot> {
public:
    /// An empty root template on a root instance of its own, and empty tables. The first one
    /// registers the type "template".
    TSLdocumentRoot();
    ~TSLdocumentRoot();

    TSLdocumentRoot(const TSLdocumentRoot&) = delete;
    TSLdocumentRoot& operator=(const TSLdocumentRoot&) = delete;

    /// Stores the file's directory (with its trailing "/") and its name as given.
    void setLocation(const COLstring& directory, const COLstring& fileName);
    /// The stored texts; "" when not set.
    const COLstring& directory() const;
    const COLstring& fileName() const;

    /// The root template; its record is the top of the tree.
    TSLdocumentTemplate& rootTemplate();

    /// The template registered under that name (or match). Throws "template not found " (or
    /// "template match not found ") and the name, code TSL_ERROR_PLACEMENT, when none is.
    TSLdocumentTemplate& templateByName(const COLstring& name) const;
    TSLdocumentTemplate& templateByMatch(const COLstring& match) const;
    /// Registers the template (not owned) under the name, replacing an earlier one.
    void addTemplateByName(const COLstring& name, TSLdocumentTemplate& element);
    void addTemplateByMatch(const COLstring& match, TSLdocumentTemplate& element);

    /// Records the source line of an element's record, replacing an earlier one.
    void setLine(const TREinstanceComplex& element, uint32_t line);
    /// The recorded line; 0 when none is (literal text, for instance).
    uint32_t lineOf(const TREinstanceComplex& element) const;

    /// The file's last write time as the cache found it.
    const COLdateTime& lastWriteTime() const;
    void setLastWriteTime(const COLdateTime& time);

    /// Renders the file's root template for data into out.
    /// With a context: renders in that context, its document root set to this one meanwhile and
    /// set back on every way out. Without one: in a new context with the error handler, which
    /// ends with the call. Errors pass on unchanged. While it renders, the document root stays
    /// alive even when its last other owner lets it go.
    void apply(TREinstance& data, COLostream& out, const TSLerrorHandler& errorHandler,
               TSLrenderContext* pContext = nullptr);

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
