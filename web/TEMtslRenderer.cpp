// TEMtslRenderer.cpp - the renderer that fills a page item by applying a TSL template to its data.
#include "TEMtslRenderer.h"

#include "COLerror.h"
#include "FILfilePath.h"
#include "TEMpageHandler.h"
#include "TEMrendererInfo.h"
#include "TEMtslPageData.h"
#include "TREreferenceStepGlobal.h"
#include "TRErootInstance.h"
#include "TSLdocumentRoot.h"
#include "TSLtemplateCache.h"

namespace {

constexpr uint32_t RendererError = 0x80003000;

/// The template file the renderer information names; empty when it names none.
COLstring templateName(TREinstanceComplex* pRendererInfo) {
    if (pRendererInfo == nullptr) {
        return COLstring();
    }
    TEMrendererInfo info;
    info.initialize(*pRendererInfo);
    return info.property(TEMrendererInfo::InfoProperty);
}

} // namespace

TEMrenderer* TEMtslRenderer::create() { return new TEMtslRenderer; }

void TEMtslRenderer::render(COLostream& output) {
    const COLstring name = templateName(rendererInfo());
    if (name.size() == 0) {
        throw COLerror(
            "TEMtslRenderer error: No tsl template file specified in Page Item's RendererInfo tag.", __LINE__,
            __FILE__, RendererError);
    }
    // The record goes before the root that holds it; the table of globals forgets it then.
    TRErootInstance pageRoot;
    TEMtslPageData pageData;
    pageData.initialize(pageRoot.instance());
    fillPageData(pageData);
    publishPageData(pageData);

    std::shared_ptr<TSLdocumentRoot> document;
    {
        FILfilePath path;
        path.setCurrentDirectory(pageDirectory().c_str());
        path.setFileName(name.c_str());
        COLstring complete, directory, fileName;
        path.completeFilePath(complete);
        path.fullDirectory(directory);
        path.fullFilename(fileName);
        document = TSLtemplateCache::get(complete);
        document->setLocation(directory, fileName);
    }
    if (TREinstanceComplex* pData = data()) {
        document->apply(*pData, output, TSLerrorHandler());
    } else {
        TRErootInstance empty;
        document->apply(empty.instance(), output, TSLerrorHandler());
    }
}

void TEMtslRenderer::fillPageData(TEMtslPageData& pageData) {
    const COLstring directory = pageDirectory();
    pageData.setAbsolutePath(directory);
    pageData.setRelativePath(directory);
    pageData.setPageName(pageFileName());
    for (auto& values = queryValues(); values.moveNext();) {
        pageData.addGetValue(values.key(), values.value());
    }
    for (auto& values = postValues(); values.moveNext();) {
        pageData.addPostValue(values.key(), values.value());
    }
    if (pageHandler()->sessionId() == 0) {
        return;
    }
    COLiterator<COLstring, COLstring>* pValues = sessionValues();
    for (pValues->reset(); pValues->moveNext();) {
        pageData.addSessionValue(pValues->key(), pValues->value());
    }
    COLiterator<COLstring, TRErootInstance*>* pTrees = sessionTreeValues();
    for (pTrees->reset(); pTrees->moveNext();) {
        pageData.addSessionTreeValue(pTrees->key(), pTrees->value()->instance());
    }
}

void TEMtslRenderer::publishPageData(TEMtslPageData& pageData) {
    TREreferenceStepGlobal::setGlobal(PageDataGlobal, &pageData.instance());
}
