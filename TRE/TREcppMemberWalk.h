// TREcppMemberWalk.h - the walk of a record class over its member fields, in declaration order.
//
// A record class's _initializeMembers hands each of its fields to the walk, in the order of the
// record type's members. With a type the walk declares each field as a member of it; otherwise
// it attaches each field to the record's child at the running position, which starts at the
// first position given (after the base class's members) and advances by one per field.
#pragma once

#include <cstdint>

class TREinstanceComplex;
class TREtypeComplex;

class TREcppMemberWalk {
public:
    /// Declares on the type when one is given, else binds to the record's children from first.
    TREcppMemberWalk(TREinstanceComplex* pInstance, TREtypeComplex* pType, uint16_t first)
        : pInstance(pInstance), pType(pType), Position(first) {}

    /// The next field, under its member name. Declaring: registerMember (identity and global
    /// false). Binding: initializeInstance at the running position (global false).
    template <class Field>
    void operator()(Field& field, const char* name) {
        if (pType) {
            field.registerMember(name, pType, false, false);
        } else {
            field.initializeInstance(name, pInstance, Position++, false);
        }
    }
    /// The position after the last field bound (the first position when declaring).
    uint16_t position() const { return Position; }

private:
    TREinstanceComplex* pInstance;
    TREtypeComplex* pType;
    uint16_t Position;
};
