// ReferenceExpressionEqual_Old.cpp - the comparison of an older form.
#include "ReferenceExpressionEqual_Old.h"
#include "TREinstance.h"

// Picks a child in plain binding by comparing one named member with a stored text; evaluation is
// left to the base, which writes nothing.
TRE_RECORD_DEFINE(ReferenceExpressionEqual_Old, "ReferenceExpressionEqual_Old", false,
                  ReferenceExpressionEqual_Old_FIELDS)

COLstring ReferenceExpressionEqual_Old::toXPath() const { return childMemberName() + "=\"" + value() + "\""; }

TREinstance* ReferenceExpressionEqual_Old::bindChild(TREinstance* pCurrent, TREinstance&) const {
    // The search runs among pCurrent's children; pCurrent itself is not compared.
    return pCurrent ? pCurrent->bindChildValue(childMemberName(), value()) : nullptr;
}
