// TSLchildList.cpp - the "Children" list of an element, seen as element objects.
#include "TSLchildList.h"

#include "COLerror.h"
#include "TSLdocument.h"
#include "TSLdocumentRoot.h"
#include "TSLrenderContext.h"

uint32_t TSLchildList::size() const { return Children.size(); }

TSLdocument& TSLchildList::child(uint32_t index) const { return Children[index]; }

void TSLchildList::renderChildren(TREinstance& data, COLostream& out, TSLrenderContext& context) const {
    // The list is taken once, not once per child: a table row renders a few dozen of them.
    TREinstanceVector& list = Children.value();
    const uint32_t count = list.size();
    for (uint32_t i = 0; i < count; ++i) {
        TSLdocument& element = Children.element(list, i).value();
        try {
            element.render(data, out, context);
        } catch (const COLerror& error) {
            if (!context.errorHandler) {
                throw;
            }
            if (error.Code() == TSL_ERROR_IN_FILE) {
                context.errorHandler(error, data);
                continue;
            }
            const TSLdocumentRoot* pRoot = context.documentRoot;
            const uint32_t line = pRoot ? pRoot->lineOf(element.instance()) : 0;
            const COLstring file = pRoot ? pRoot->fileName() : COLstring();
            context.errorHandler(COLerror(error.Description(), line, file.c_str(), TSL_ERROR_IN_FILE), data);
        }
    }
}

void TSLchildList::setDocumentRoot(TSLdocumentRoot* pRoot) const {
    const uint32_t count = size();
    for (uint32_t i = 0; i < count; ++i) {
        child(i).setDocumentRoot(pRoot);
    }
}
