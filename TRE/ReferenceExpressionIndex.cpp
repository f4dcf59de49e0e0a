// ReferenceExpressionIndex.cpp - an expression that selects a position.
#include "ReferenceExpressionIndex.h"
#include "COLostream.h"

// Keeps a position as an unsigned number and prints it as bare decimal text, so index 3 gives "3"
// without brackets.
TRE_RECORD_DEFINE(ReferenceExpressionIndex, "ReferenceExpressionIndex", false,
                  ReferenceExpressionIndex_FIELDS)

void ReferenceExpressionIndex::setIndex(unsigned int index) { pMember->Index = index; }

COLstring ReferenceExpressionIndex::toXPath() const {
    COLstring text;
    COLostream stream(text);
    stream << index();
    return text;
}
