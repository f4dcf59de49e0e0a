// TSLdocumentIf.cpp - the element "if".
#include "TSLdocumentIf.h"

#include "COLerror.h"
#include "TREreferenceElement.h"
#include "TREreferenceExpression.h"
#include "TRErootInstance.h"
#include "TREvariant.h"
#include "TSLchildList.h"
#include "TSLfunctionFalse.h"
#include "TSLfunctionTrue.h"
#include "TSLregisterOnce.h"
#include "TSLrenderContext.h"

#include <atomic>
#include <cstdint>

/// An expression's nodes are records: it lives in a path element on a root of its own.
struct TSLdocumentIf::Parsed {
    /// Declared first: the tree outlives the element bound to it.
    TRErootInstance Root;
    TREreferenceElement Element;
};

TRE_RECORD_DEFINE(TSLdocumentIf, "if", false, TSLdocumentIf_FIELDS)

void TSLdocumentIf::render(TREinstance& data, COLostream& out, TSLrenderContext& context) {
    if (!pParsed) {
        registerFunctions();
        // Kept only once the whole text has been read.
        auto pNew = std::make_unique<Parsed>();
        pNew->Element.initialize(pNew->Root.instance());
        pNew->Element.setExpression(test().c_str());
        pParsed = std::move(pNew);
    }
    const TREreferenceExpression* pExpression = pParsed->Element.expression();
    TREvariant result;
    if (pExpression) {
        pExpression->evaluate(data, result, &context.variables, reinterpret_cast<std::uintptr_t>(&context));
    }
    if (result.baseType() != TREvariantTypeEnum::eBoolean) {
        throw COLerror(COLstring("test must evaluate to a boolean value ") + test(), TSL_ERROR_RENDER);
    }
    if (result.boolean()) {
        TSLchildList(children()).renderChildren(data, out, context);
    }
}

void TSLdocumentIf::setDocumentRoot(TSLdocumentRoot* pRoot) {
    TSLdocument::setDocumentRoot(pRoot);
    TSLchildList(children()).setDocumentRoot(pRoot);
}

void TSLdocumentIf::registerFunctions() {
    static std::atomic<uint32_t> Registered{0};
    TSLregisterOnce(Registered, [] {
        TSLfunctionFalse::sInitializeType();
        TSLfunctionTrue::sInitializeType();
    });
}
