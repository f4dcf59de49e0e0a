// TSLdocumentSelect.cpp - the "select" path of an element.
#include "TSLdocumentSelect.h"

#include "COLerror.h"
#include "TREinstanceSimple.h"
#include "TREreference.h"
#include "TRErootInstance.h"
#include "TSLdocument.h"
#include "TSLfunctionType.h"
#include "TSLrenderContext.h"

#include <cstdint>
#include <vector>

/// A path's steps are records: the path owns them through a root of its own.
struct TSLdocumentSelect::Parsed {
    /// Declared first: the tree outlives the path bound to it.
    TRErootInstance Root;
    TREreference Path{Root.instance()};
    /// Path's elements, taken once: the path is this element's own and never changes.
    std::vector<TREreference::Step> Steps;
};

TSLdocumentSelect::TSLdocumentSelect() = default;

TSLdocumentSelect::~TSLdocumentSelect() = default;

TREinstance& TSLdocumentSelect::bind(const COLstring& text, TREinstance& data, TSLrenderContext& context) {
    if (isEmpty(text)) {
        return data;
    }
    if (!pParsed) {
        TSLfunctionType::registerType();
        // Kept only once the whole text has been read.
        auto pNew = std::make_unique<Parsed>();
        pNew->Path.fromXPath(text.c_str());
        pNew->Steps = pNew->Path.steps();
        pParsed = std::move(pNew);
    }
    TREinstance* pNode = pParsed->Path.bindSteps(pParsed->Steps, data, &context.variables, nullptr,
                                                 reinterpret_cast<std::uintptr_t>(&context));
    if (pNode == nullptr) {
        throw COLerror(COLstring("cannot bind to data with path ") + text, TSL_ERROR_RENDER);
    }
    return *pNode;
}

TREinstanceSimple& TSLdocumentSelect::bindValue(const COLstring& text, TREinstance& data,
                                                TSLrenderContext& context) {
    TREinstance& node = bind(text, data, context);
    if (node.classType() != eSimple) {
        throw COLerror(COLstring("cannot get the value of a non simple instance ") + text, TSL_ERROR_RENDER);
    }
    return static_cast<TREinstanceSimple&>(node);
}
