// TSLrenderContext.cpp - the state of one rendering.
#include "TSLrenderContext.h"

#include "TSLdocument.h"

TSLrenderContext::Call::Call(TSLrenderContext& context, const COLstring& calledName, TSLdocumentRoot* pRoot)
    : Context(context), pPreviousRoot(context.documentRoot) {
    // A template that calls itself, directly or through others, ends here and not in a stack
    // overflow.
    if (context.callDepth >= TSL_MAX_CALL_DEPTH) {
        throw COLerror(COLstring("template calls nested too deeply: ") + calledName, TSL_ERROR_RENDER);
    }
    ++context.callDepth;
    context.documentRoot = pRoot;
}

TSLrenderContext::Call::~Call() {
    --Context.callDepth;
    Context.documentRoot = pPreviousRoot;
}
