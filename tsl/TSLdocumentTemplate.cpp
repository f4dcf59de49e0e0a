// TSLdocumentTemplate.cpp - the element "template".
#include "TSLdocumentTemplate.h"

#include "COLerror.h"
#include "TSLchildList.h"
#include "TSLdocumentRoot.h"
#include "TSLrenderContext.h"
#include "TSLtemplateCache.h"

#include <memory>

TRE_RECORD_DEFINE(TSLdocumentTemplate, "template", false, TSLdocumentTemplate_FIELDS)

void TSLdocumentTemplate::render(TREinstance& data, COLostream& out, TSLrenderContext& context) {
    // A definition writes nothing here, and its select is meant for the data of its calls.
    if (file().is_null() && ref().is_null()) {
        return;
    }
    callTemplate(Select.bind(select(), data, context), out, context);
}

void TSLdocumentTemplate::renderTemplate(TREinstance& data, COLostream& out, TSLrenderContext& context) {
    TREinstance& node = Select.bind(select(), data, context);
    if (!callTemplate(node, out, context)) {
        TSLchildList(children()).renderChildren(node, out, context);
    }
}

bool TSLdocumentTemplate::callTemplate(TREinstance& node, COLostream& out, TSLrenderContext& context) {
    const COLstring& fileText = file();
    const COLstring& refText = ref();
    if (fileText.is_null() && refText.is_null()) {
        return false;
    }
    // A template read outside the cache may lack its own root; the rendering's stands in.
    TSLdocumentRoot* const pOwnRoot = documentRoot() ? documentRoot() : context.documentRoot;
    const COLstring directory = pOwnRoot ? pOwnRoot->directory() : COLstring();
    // Holds another file's root while its template renders, even when the cache drops it.
    std::shared_ptr<TSLdocumentRoot> otherFile;
    TSLdocumentTemplate* pTarget = nullptr;
    const COLstring* pCalledName = &refText;
    if (!fileText.is_null()) {
        otherFile = TSLtemplateCache::get(directory + fileText);
        pTarget = &otherFile->rootTemplate();
        pCalledName = &fileText;
    } else {
        const uint32_t hash = refText.find("#", 0);
        if (hash != COLstring::npos) {
            otherFile = TSLtemplateCache::get(directory + refText.substr(0, hash));
            pTarget = &otherFile->templateByName(refText.substr(hash + 1, COLstring::npos));
        } else {
            pTarget = pSameFileTarget;
            if (pTarget == nullptr) {
                if (pOwnRoot == nullptr) {
                    throw COLerror(COLstring("template not found ") + refText, TSL_ERROR_PLACEMENT);
                }
                pTarget = &pOwnRoot->templateByName(refText);
                // Remembered only in its own file: a stand-in root may change between renderings.
                if (documentRoot()) {
                    pSameFileTarget = pTarget;
                }
            }
        }
    }
    TSLdocumentRoot* const pTargetRoot =
        pTarget->documentRoot() ? pTarget->documentRoot() : context.documentRoot;
    TSLrenderContext::Call call(context, *pCalledName, pTargetRoot);
    pTarget->renderTemplate(node, out, context);
    return true;
}

void TSLdocumentTemplate::setDocumentRoot(TSLdocumentRoot* pRoot) {
    TSLdocument::setDocumentRoot(pRoot);
    if (pRoot) {
        if (!name().is_null()) {
            pRoot->addTemplateByName(name(), *this);
        }
        if (!match().is_null()) {
            pRoot->addTemplateByMatch(match(), *this);
        }
    }
    TSLchildList(children()).setDocumentRoot(pRoot);
}
