// TEMrenderer.cpp - the base of every renderer: what the page handler hands it, and render.
#include "TEMrenderer.h"

#include "COLerror.h"
#include "TEMpageHandler.h"
#include "TEMrendererInfo.h"
#include "TEMrendererInfoFactory.h"
#include "TRErootInstance.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

// Holds what the page handler hands over for one page item and gives derived renderers access to
// it and to the services of the page. Renderer information comes either as a record or as text,
// and the setter called last decides; text is turned into a record on the first call of
// rendererInfo and then kept. The pointers to records and page handler are borrowed, so their
// targets must outlive their use here, while the record made from text is owned. Page services go
// through one check for a page handler, so they can be used from setPageHandler on, not in a
// constructor.
struct TEMrenderer::Member {
    // Points either to the caller's record or into InfoRoot, once the text has been turned into a
    // record.
    TREinstanceComplex* pRendererInfo = nullptr;
    /// Information given as text, and its record once asked for.
    bool HasInfoText = false;
    COLstring InfoText;
    std::unique_ptr<TRErootInstance> InfoRoot;
    TREinstanceComplex* pData = nullptr;
    TEMpageHandler* pPageHandler = nullptr;
};

TEMrenderer::TEMrenderer() : pMember(new Member) {
    // Finds the type when it is registered; the registry may have been built again since the
    // last renderer, so this is asked every time.
    TEMrendererInfo::sInitializeType();
}

TEMrenderer::~TEMrenderer() = default;

void TEMrenderer::setRendererInfo(TREinstanceComplex& rendererInfo) {
    pMember->pRendererInfo = &rendererInfo;
    pMember->HasInfoText = false;
}

void TEMrenderer::setRendererInfoText(const COLstring& text) {
    // Cleared together with InfoRoot, since it may point into the record that the next line
    // destroys.
    pMember->pRendererInfo = nullptr;
    pMember->InfoRoot.reset();
    pMember->HasInfoText = true;
    pMember->InfoText = text;
}

void TEMrenderer::setData(TREinstanceComplex& data) { pMember->pData = &data; }

void TEMrenderer::setPageHandler(TEMpageHandler* pageHandler) { pMember->pPageHandler = pageHandler; }

TREinstanceComplex* TEMrenderer::rendererInfo() const {
    Member& m = *pMember;
    // Runs once per text: afterwards the pointer is set and later calls return the same record,
    // until a setter replaces it. The method is const, yet it fills the private part.
    if (m.pRendererInfo == nullptr && m.HasInfoText) {
        m.InfoRoot.reset(new TRErootInstance);
        // The directory is empty because text kept this way names no file to be looked up.
        TEMrendererInfoFactory::load(COLstring(), m.InfoText, m.InfoRoot->instance());
        m.pRendererInfo = &m.InfoRoot->instance();
    }
    return m.pRendererInfo;
}

bool TEMrenderer::hasRendererInfo() const { return pMember->pRendererInfo != nullptr || pMember->HasInfoText; }

COLstring TEMrenderer::infoProperty() const {
    // Answers straight from the text, so no record is built just to read this one property.
    // InfoText is still empty when the item had no information at all, which gives the empty
    // string.
    if (pMember->pRendererInfo == nullptr) {
        return pMember->InfoText;
    }
    TEMrendererInfo info;
    info.initialize(*pMember->pRendererInfo);
    return info.property(TEMrendererInfo::InfoProperty);
}

TREinstanceComplex* TEMrenderer::data() const { return pMember->pData; }

TEMpageHandler* TEMrenderer::pageHandler() const { return pMember->pPageHandler; }

int TEMrenderer::toInt(const COLstring& value) {
    if (value.is_null()) {
        return 0;
    }
    // atoi's reading, without its undefined result for a number out of range.
    const long number = std::strtol(value.c_str(), nullptr, 10);
    if (number > INT_MAX) {
        return INT_MAX;
    }
    if (number < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(number);
}

namespace {

// The one place where a missing page handler is caught, before any page service dereferences it.
TEMpageHandler& pageOf(TEMpageHandler* pPageHandler) {
    COL_PRECONDITION(pPageHandler != 0);
    return *pPageHandler;
}

} // namespace

const COLstring& TEMrenderer::getValue(const COLstring& name) const {
    return pageOf(pMember->pPageHandler).getValue(name);
}

int TEMrenderer::getIntValue(const COLstring& name) const { return toInt(getValue(name)); }

const COLstring& TEMrenderer::postValue(const COLstring& name) const {
    return pageOf(pMember->pPageHandler).postValue(name);
}

int TEMrenderer::postIntValue(const COLstring& name) const { return toInt(postValue(name)); }

const COLstring& TEMrenderer::sessionValue(const COLstring& name) const {
    return pageOf(pMember->pPageHandler).sessionValue(name);
}

bool TEMrenderer::setSessionValue(const COLstring& name, const COLstring& value) {
    return pageOf(pMember->pPageHandler).setSessionValue(name, value);
}

void TEMrenderer::redirect(const COLstring& url) { pageOf(pMember->pPageHandler).redirect(url); }

COLrefHashTableIterator<COLstring, COLstring>& TEMrenderer::queryValues() const {
    return pageOf(pMember->pPageHandler).queryValues();
}

COLrefHashTableIterator<COLstring, COLstring>& TEMrenderer::postValues() const {
    return pageOf(pMember->pPageHandler).postValues();
}

COLiterator<COLstring, COLstring>* TEMrenderer::sessionValues() const {
    return pageOf(pMember->pPageHandler).sessionValues();
}

COLiterator<COLstring, TRErootInstance*>* TEMrenderer::sessionTreeValues() const {
    return pageOf(pMember->pPageHandler).sessionTreeValues();
}

COLstring TEMrenderer::pageFileName() const { return pageOf(pMember->pPageHandler).pageFileName(); }

COLstring TEMrenderer::pageDirectory() const { return pageOf(pMember->pPageHandler).pageDirectory(); }

COLstring TEMrenderer::documentsDirectory() const {
    return pageOf(pMember->pPageHandler).documentsDirectory();
}

COLstring TEMrenderer::pageRelativeDirectory() const {
    const COLstring directory = pageDirectory();
    // Removes the documents directory by its length, which relies on the page lying below it:
    // "/srv/docs" has 9 characters, so "/srv/docs/sub/" leaves "/sub/". The minimum keeps the
    // start within the text and the remaining length from wrapping below zero.
    const uint32_t skipped = std::min(documentsDirectory().size(), directory.size());
    return directory.substr(skipped, directory.size() - skipped);
}

COLstring TEMrenderer::pathToRoot() const {
    const COLstring relative = pageRelativeDirectory();
    uint32_t separators = 0;
    for (uint32_t i = 0; i < relative.size(); ++i) {
        // The comparison adds 1 for a separator and 0 for any other character.
        separators += relative[i] == '/';
    }
    COLstring path;
    // Starts at 1 because the leading separator is no directory level: "/sub/" has two separators
    // and gives one "../", while "/" has one and gives none.
    for (uint32_t i = 1; i < separators; ++i) {
        path += "../";
    }
    return path;
}
