// ReferenceExpressionEqual_Old.cpp - the comparison of an older form.
#include "ReferenceExpressionEqual_Old.h"

TRE_RECORD_DEFINE(ReferenceExpressionEqual_Old, "ReferenceExpressionEqual_Old", false,
                  ReferenceExpressionEqual_Old_FIELDS)

COLstring ReferenceExpressionEqual_Old::toXPath() const { return childMemberName() + "=\"" + value() + "\""; }
