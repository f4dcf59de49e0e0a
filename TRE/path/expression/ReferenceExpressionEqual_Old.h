// ReferenceExpressionEqual_Old.h - the comparison of an older form.
//
// Kept as a type so that stored trees holding it can be read: "ChildMemberName" names a member,
// "Value" the text it is compared with. It evaluates to nothing: it only picks children in plain
// binding.
#pragma once

#include "TREreferenceExpression.h"

#define ReferenceExpressionEqual_Old_FIELDS(FIELD)                                                           \
    FIELD(COLstring, ChildMemberName, childMemberName)                                                       \
    FIELD(COLstring, Value, value)

class ReferenceExpressionEqual_Old : public TREreferenceExpression {
    TRE_RECORD(ReferenceExpressionEqual_Old, TREreferenceExpression, ReferenceExpressionEqual_Old_FIELDS)
public:
    /// pCurrent's first child whose member "ChildMemberName" holds "Value"
    /// (TREinstance::bindChildValue), or null; a value fails with its binding error. Null for no
    /// pCurrent.
    TREinstance* bindChild(TREinstance* pCurrent, TREinstance& start) const override;
    /// "ChildMemberName", "=", then "Value" in double quotes.
    COLstring toXPath() const override;
};
