// TREvariantNumericCompare.h - compares a visited variant with a 64-bit number.
//
// TREvariant::compare uses it across types: when the other variant holds one of the four integer
// kinds, this variant is visited with that number. An integer kind compares by value; every
// other base type gives 1.
#pragma once

#include "TREvariantVisitor.h"

#include <cstdint>

class TREvariantNumericCompare : public TREvariantVisitor {
public:
    explicit TREvariantNumericCompare(int64_t number) : Number(number) {}

    /// -1, 0 or 1 by the order of the visited value and the number; 1 for a value that is no
    /// integer. 1 until a variant was visited.
    int32_t result() const { return Result; }

    void visitBinary(TREvariant&) override {}
    void visitBoolean(TREvariant&) override {}
    void visitDateTime(TREvariant&) override {}
    void visitDouble(TREvariant&) override {}
    void visitFloat(TREvariant&) override {}
    void visitInstanceComplex(TREvariant&) override {}
    void visitInstanceVector(TREvariant&) override {}
    void visitInteger(TREvariant& variant) override;
    void visitLargeInteger(TREvariant& variant) override;
    void visitNull(TREvariant&) override {}
    void visitSmallInteger(TREvariant& variant) override;
    void visitString(TREvariant&) override {}
    void visitTinyInteger(TREvariant& variant) override;

private:
    void compareWith(int64_t value) { Result = value < Number ? -1 : (Number < value ? 1 : 0); }

    int64_t Number;
    int32_t Result = 1;
};
