// TREvariantVisitor.h - one operation per base type, chosen by the variant's type.
//
// TREvariant::accept calls the operation of the variant's base type with the variant, so code
// that treats each base type its own way needs no switch over the type numbers.
#pragma once

class TREvariant;

class TREvariantVisitor {
public:
    virtual ~TREvariantVisitor();

    virtual void visitBinary(TREvariant& variant) = 0;
    virtual void visitBoolean(TREvariant& variant) = 0;
    virtual void visitDateTime(TREvariant& variant) = 0;
    virtual void visitDouble(TREvariant& variant) = 0;
    virtual void visitFloat(TREvariant& variant) = 0;
    /// A complex value ("complex").
    virtual void visitInstanceComplex(TREvariant& variant) = 0;
    /// A collection value ("collection").
    virtual void visitInstanceVector(TREvariant& variant) = 0;
    virtual void visitInteger(TREvariant& variant) = 0;
    virtual void visitLargeInteger(TREvariant& variant) = 0;
    virtual void visitNull(TREvariant& variant) = 0;
    virtual void visitSmallInteger(TREvariant& variant) = 0;
    virtual void visitString(TREvariant& variant) = 0;
    virtual void visitTinyInteger(TREvariant& variant) = 0;
};
