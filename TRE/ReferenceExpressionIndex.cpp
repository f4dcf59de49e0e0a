// ReferenceExpressionIndex.cpp - an expression that selects a position.
#include "ReferenceExpressionIndex.h"

TRE_RECORD_DEFINE(ReferenceExpressionIndex, "ReferenceExpressionIndex", false,
                  ReferenceExpressionIndex_FIELDS)

void ReferenceExpressionIndex::setIndex(unsigned int index) { pMember->Index = index; }
