// TSLfunctionType.cpp - the path step "type()".
#include "TSLfunctionType.h"

#include "TREinstanceComplex.h"
#include "TREtypeComplex.h"
#include "TSLregisterOnce.h"

// Leads a path from a record to the instance that describes its type; bind returns that instance
// itself, not a copy.
TRE_RECORD_DEFINE(TSLfunctionType, "type", false, TSLfunctionType_FIELDS)

TREinstance* TSLfunctionType::bind(TREinstance& instance) {
    // This check also guards the static_cast below, which is valid for records only.
    if (instance.classType() != eComplex) {
        return nullptr;
    }
    return &static_cast<TREinstanceComplex&>(instance).type().instance();
}

void TSLfunctionType::registerType() {
    static std::atomic<uint32_t> Registered{0};
    TSLregisterOnce(Registered, &TSLfunctionType::sInitializeType);
}
