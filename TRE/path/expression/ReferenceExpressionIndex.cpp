// ReferenceExpressionIndex.cpp - an expression that selects a position.
#include "ReferenceExpressionIndex.h"
#include "COLostream.h"
#include "TREinstance.h"
#include "TREvariant.h"

// Holds one unsigned position that serves two uses: evaluation yields it as a number, and plain
// binding takes the child at that position.
TRE_RECORD_DEFINE(ReferenceExpressionIndex, "ReferenceExpressionIndex", false,
                  ReferenceExpressionIndex_FIELDS)

void ReferenceExpressionIndex::setIndex(unsigned int index) { pMember->Index = index; }

COLstring ReferenceExpressionIndex::toXPath() const {
    COLstring text;
    COLostream stream(text);
    stream << index();
    return text;
}

void ReferenceExpressionIndex::evaluate(TREinstance&, TREvariant& result, TREvariableTable*,
                                        std::uintptr_t) const {
    // The variant's integer is signed, so 4294967295 comes out as -1, while bindChild passes the
    // same index on unsigned.
    result.integer() = static_cast<int32_t>(index());
}

TREinstance* ReferenceExpressionIndex::bindChild(TREinstance* pCurrent, TREinstance&) const {
    return pCurrent ? pCurrent->bindChildIndex(index()) : nullptr;
}
