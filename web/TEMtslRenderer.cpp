// TEMtslRenderer.cpp - the renderer that fills a page item by applying a TSL template to its data.
#include "TEMtslRenderer.h"

#include "COLerror.h"
#include "FILfilePath.h"
#include "TEMpageHandler.h"
#include "TEMtslPageData.h"
#include "TREreferenceStepGlobal.h"
#include "TRErootInstance.h"
#include "TSLdocumentRoot.h"
#include "TSLtemplateCache.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

constexpr uint32_t RendererError = 0x80003000;

/// The page data of one render, and what it was filled from.
struct KeptPageData {
    TRErootInstance Root;
    // The record goes before the root that holds it; the table of globals forgets it then.
    TEMtslPageData Data;
    uint64_t SessionId = 0;
    uint32_t SessionChanges = 0;
};

/// Where a template named from a page lies.
struct TemplatePlace {
    std::string Complete;
    std::string Directory;
    std::string FileName;
};

/// The place of the template name below directory, worked out once for each pair: the names come
/// from the service's page files, so the table stays small.
const TemplatePlace& templatePlace(const COLstring& directory, const COLstring& name) {
    static std::mutex* const pLock = new std::mutex;
    static auto* const pPlaces = new std::unordered_map<std::string, TemplatePlace>;
    std::string key(directory.c_str(), directory.size());
    key += '\0';
    key.append(name.c_str(), name.size());
    std::lock_guard<std::mutex> lock(*pLock);
    auto found = pPlaces->find(key);
    if (found == pPlaces->end()) {
        FILfilePath path;
        path.setCurrentDirectory(directory.c_str());
        path.setFileName(name.c_str());
        COLstring complete, fullDirectory, fileName;
        path.completeFilePath(complete);
        path.fullDirectory(fullDirectory);
        path.fullFilename(fileName);
        const TemplatePlace place{complete.c_str(), fullDirectory.c_str(), fileName.c_str()};
        found = pPlaces->emplace(key, place).first;
    }
    // A node of the table stays where it is while others are added.
    return found->second;
}

/// The page data for the renderer's item: the one made for an earlier item of the page while the
/// page's session is as it was then, else made now (and kept while the page renders).
std::shared_ptr<KeptPageData> pageDataFor(TEMtslRenderer& renderer) {
    TEMpageHandler& page = *renderer.pageHandler();
    std::shared_ptr<void>* pKept = page.tslKept();
    const uint64_t sessionId = page.sessionId();
    if (pKept != nullptr && *pKept) {
        auto kept = std::static_pointer_cast<KeptPageData>(*pKept);
        if (kept->SessionId == sessionId && kept->SessionChanges == page.sessionChanges()) {
            return kept;
        }
    }
    auto made = std::make_shared<KeptPageData>();
    made->Data.initialize(made->Root.instance());
    renderer.fillPageData(made->Data);
    made->SessionId = sessionId;
    made->SessionChanges = page.sessionChanges();
    if (pKept != nullptr) {
        *pKept = made;
    }
    return made;
}

} // namespace

TEMrenderer* TEMtslRenderer::create() { return new TEMtslRenderer; }

void TEMtslRenderer::render(COLostream& output) {
    const COLstring name = infoProperty();
    if (name.size() == 0) {
        throw COLerror(
            "TEMtslRenderer error: No tsl template file specified in Page Item's RendererInfo tag.", __LINE__,
            __FILE__, RendererError);
    }
    const std::shared_ptr<KeptPageData> kept = pageDataFor(*this);
    publishPageData(kept->Data);

    const TemplatePlace& place = templatePlace(pageDirectory(), name);
    std::shared_ptr<TSLdocumentRoot> document = TSLtemplateCache::get(place.Complete.c_str());
    if (std::strcmp(document->fileName().c_str(), place.FileName.c_str()) != 0 ||
        std::strcmp(document->directory().c_str(), place.Directory.c_str()) != 0) {
        document->setLocation(place.Directory.c_str(), place.FileName.c_str());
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
