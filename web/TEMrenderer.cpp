// TEMrenderer.cpp - the base of every renderer: what the page handler hands it, and render.
#include "TEMrenderer.h"

#include "TEMrendererInfo.h"

#include <climits>
#include <cstdlib>

struct TEMrenderer::Member {
    TREinstanceComplex* pRendererInfo = nullptr;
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
}

void TEMrenderer::setData(TREinstanceComplex& data) { pMember->pData = &data; }

void TEMrenderer::setPageHandler(TEMpageHandler* pageHandler) { pMember->pPageHandler = pageHandler; }

TREinstanceComplex* TEMrenderer::rendererInfo() const { return pMember->pRendererInfo; }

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
