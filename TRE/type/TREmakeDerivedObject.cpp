// TREmakeDerivedObject.cpp - makes an object by the name of a type derived from a given type.
#include "TREmakeDerivedObject.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "TREtypeComplex.h"
#include "TREtypeLock.h"

#include <cstring>

TREcppClass* TREmakeDerivedObject(const char* baseName, const char* name) {
    // Looked up on every call: a type kept across calls would dangle once the registry is built
    // again. The lock keeps the derived list still while it is walked.
    COLlocker lock(TREtypeLock());
    TREtype* pReturnType = TREtype::getType_(baseName);
    COL_PRECONDITION(pReturnType != 0);
    COL_PRECONDITION(pReturnType->classType() == eComplex);
    const auto& base = static_cast<const TREtypeComplex&>(*pReturnType);
    for (uint16_t position = 0; position < base.countOfDerivedType(); ++position) {
        const TREtypeComplex& derived = base.derivedType(position);
        if (std::strcmp(derived.name(), name) == 0) {
            return derived.createCppClass();
        }
    }
    return nullptr;
}
