// TSLdocumentRoot.cpp - one parsed template file.
#include "TSLdocumentRoot.h"

#include "COLerror.h"
#include "TRErootInstance.h"
#include "TSLdocumentTemplate.h"
#include "TSLfunctionType.h"

#include <string>
#include <unordered_map>

// Holds everything a parsed template file owns and renders it through its root template. While the
// tree is handed its root, templates enter themselves in the two tables, which later calls search
// by name or match. The tables and the line map hold plain addresses into the tree, so they are
// valid only as long as this object lives. Rendering enters through apply, which makes this root
// the context's current one for the duration.
struct TSLdocumentRoot::Member {
    /// Declared before the root template: the tree outlives the objects bound to it.
    TRErootInstance Root;
    TSLdocumentTemplate RootTemplate;
    std::unordered_map<std::string, TSLdocumentTemplate*> TemplatesByName;
    std::unordered_map<std::string, TSLdocumentTemplate*> TemplatesByMatch;
    std::unordered_map<const TREinstanceComplex*, uint32_t> Lines;
    COLstring Directory;
    COLstring FileName;
    COLdateTime LastWriteTime;
};

namespace {

// Built from pointer and length, so a text containing a zero byte is kept whole as a key.
std::string key(const COLstring& text) { return std::string(text.c_str(), text.size()); }

// The failure text ends in a space because the name is appended directly: a missing "row" gives
// "template not found row".
TSLdocumentTemplate& lookUp(const std::unordered_map<std::string, TSLdocumentTemplate*>& table,
                            const COLstring& name, const char* failure) {
    const auto found = table.find(key(name));
    if (found == table.end()) {
        throw COLerror(COLstring(failure) + name, TSL_ERROR_PLACEMENT);
    }
    return *found->second;
}

} // namespace

TSLdocumentRoot::TSLdocumentRoot() : pMember(new Member) {
    // Its root template is an element with a "select": "type()" is known from here on.
    TSLfunctionType::registerType();
    pMember->RootTemplate.initialize(pMember->Root.instance());
}

// Defaulted here, where Member is complete, because unique_ptr cannot delete an incomplete type.
TSLdocumentRoot::~TSLdocumentRoot() = default;

// Template calls join directory and file text with nothing between them: "/t/" and "a.tsl" give
// "/t/a.tsl".
void TSLdocumentRoot::setLocation(const COLstring& directory, const COLstring& fileName) {
    pMember->Directory = directory;
    pMember->FileName = fileName;
}

const COLstring& TSLdocumentRoot::directory() const { return pMember->Directory; }

const COLstring& TSLdocumentRoot::fileName() const { return pMember->FileName; }

TSLdocumentTemplate& TSLdocumentRoot::rootTemplate() { return pMember->RootTemplate; }

// Also serves calls into other files: for ref "a.tsl#row", the root of a.tsl is asked for "row".
TSLdocumentTemplate& TSLdocumentRoot::templateByName(const COLstring& name) const {
    return lookUp(pMember->TemplatesByName, name, "template not found ");
}

TSLdocumentTemplate& TSLdocumentRoot::templateByMatch(const COLstring& match) const {
    return lookUp(pMember->TemplatesByMatch, match, "template match not found ");
}

void TSLdocumentRoot::addTemplateByName(const COLstring& name, TSLdocumentTemplate& element) {
    pMember->TemplatesByName[key(name)] = &element;
}

void TSLdocumentRoot::addTemplateByMatch(const COLstring& match, TSLdocumentTemplate& element) {
    pMember->TemplatesByMatch[key(match)] = &element;
}

// Keyed by the record's address, not its content, so two identical elements keep separate lines.
void TSLdocumentRoot::setLine(const TREinstanceComplex& element, uint32_t line) {
    pMember->Lines[&element] = line;
}

uint32_t TSLdocumentRoot::lineOf(const TREinstanceComplex& element) const {
    const auto found = pMember->Lines.find(&element);
    return found == pMember->Lines.end() ? 0 : found->second;
}

const COLdateTime& TSLdocumentRoot::lastWriteTime() const { return pMember->LastWriteTime; }

void TSLdocumentRoot::setLastWriteTime(const COLdateTime& time) { pMember->LastWriteTime = time; }

void TSLdocumentRoot::apply(TREinstance& data, COLostream& out, const TSLerrorHandler& errorHandler,
                            TSLrenderContext* pContext) {
    // Null when nobody shares this root; a shared one stays alive until the rendering ends.
    const std::shared_ptr<TSLdocumentRoot> keepAlive = weak_from_this().lock();
    // A context passed in keeps its own error handler; the errorHandler argument is used only on
    // this branch.
    if (pContext == nullptr) {
        TSLrenderContext context;
        context.errorHandler = errorHandler;
        context.documentRoot = this;
        // Calls renderTemplate rather than render, which writes nothing for a template that has
        // neither file nor ref.
        pMember->RootTemplate.renderTemplate(data, out, context);
        return;
    }
    // Saved so that nested calls unwind: if root A's rendering applies root B in the same context,
    // A is current again afterwards.
    TSLdocumentRoot* const pPrevious = pContext->documentRoot;
    pContext->documentRoot = this;
    try {
        pMember->RootTemplate.renderTemplate(data, out, *pContext);
    } catch (...) {
        pContext->documentRoot = pPrevious;
        throw;
    }
    pContext->documentRoot = pPrevious;
}
