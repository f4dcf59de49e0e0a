// TSLsink.cpp - reads the bytes of a TSL template into a document root's element tree.
#include "TSLsink.h"

#include "COLlocker.h"
#include "TREtypeLock.h"
#include "TSLdocumentApplyTemplates.h"
#include "TSLdocumentEndl.h"
#include "TSLdocumentForEach.h"
#include "TSLdocumentIf.h"
#include "TSLdocumentNel.h"
#include "TSLdocumentSort.h"
#include "TSLdocumentSwitch.h"
#include "TSLdocumentText.h"
#include "TSLdocumentTimer.h"
#include "TSLdocumentValueOf.h"
#include "TSLdocumentVariable.h"
#include "TSLregisterOnce.h"
#include "TSLsinkPrivate.h"

#include <atomic>

TSLsink::TSLsink(TSLdocumentRoot& root, const COLstring& fileName)
    : pMember(new TSLsinkPrivate(root, fileName)) {
    registerElementTypes();
    pMember->createParser();
}

TSLsink::~TSLsink() = default;

uint32_t TSLsink::write(const void* data, uint32_t count) {
    // The tree's records look types up and take them: the registry must hold still meanwhile.
    COLlocker lock(TREtypeLock());
    pMember->parse(static_cast<const char*>(data), count, false);
    return count;
}

void TSLsink::flush() {
    COLlocker lock(TREtypeLock());
    pMember->parse(nullptr, 0, true);
    pMember->endText();
}

void TSLsink::registerElementTypes() {
    static std::atomic<uint32_t> Registered{0};
    TSLregisterOnce(Registered, [] {
        TSLdocumentForEach::sInitializeType();
        TSLdocumentIf::sInitializeType();
        TSLdocumentSwitch::sInitializeType();
        TSLdocumentValueOf::sInitializeType();
        TSLdocumentText::sInitializeType();
        TSLdocumentVariable::sInitializeType();
        TSLdocumentNel::sInitializeType();
        TSLdocumentEndl::sInitializeType();
        TSLdocumentTimer::sInitializeType();
        TSLdocumentSort::sInitializeType();
        TSLdocumentApplyTemplates::sInitializeType();
    });
    // The functions that "for-each" and "if" bring, known from the first template read on.
    TSLdocumentForEach::registerFunctions();
    TSLdocumentIf::registerFunctions();
}
