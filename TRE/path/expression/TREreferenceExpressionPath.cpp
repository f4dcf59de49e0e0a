// TREreferenceExpressionPath.cpp - an expression that is a path.
#include "TREreferenceExpressionPath.h"
#include "COLerror.h"
#include "TREinstanceSimple.h"
#include "TREreference.h"

// Evaluates a path by binding it from the context instance and copying the value of the simple
// instance it reaches, with its type.
TRE_RECORD_DEFINE(TREreferenceExpressionPath, "TREreferenceExpressionPath", false,
                  TREreferenceExpressionPath_FIELDS)

COLstring TREreferenceExpressionPath::toXPath() const { return path().toXPath(); }

void TREreferenceExpressionPath::evaluate(TREinstance& context, TREvariant& result, TREvariableTable*,
                                          std::uintptr_t) const {
    // Neither the variables nor the context word goes into this binding.
    TREinstance* pReached = path().bind(context);
    if (!pReached) {
        throw COLerror("can't bind to " + toXPath(), __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    // Records and vectors are refused before the unchecked cast below, which holds for simple
    // instances only.
    if (pReached->classType() != eSimple) {
        throw COLerror("bound value in expression must be of a simple type " + toXPath(), __LINE__, __FILE__,
                       COL_ERROR_GENERAL);
    }
    result = static_cast<TREinstanceSimple*>(pReached)->value();
}
