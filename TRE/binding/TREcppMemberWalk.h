// TREcppMemberWalk.h - the walk of a record class over its member fields, in declaration order.
//
// A record class's _initializeMembers hands each of its fields to the walk, in the order of the
// record type's members. With a type the walk declares each field as a member of it; otherwise
// it attaches each field to the record's child at the running position, which starts at the
// first position given (after the base class's members) and advances by one per field.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

class TREinstanceComplex;
class TREtypeComplex;

class TREcppMemberWalk {
public:
    /// Declares on the type when one is given, else binds to the record's children from first.
    TREcppMemberWalk(TREinstanceComplex* pInstance, TREtypeComplex* pType, uint16_t first)
        : pInstance(pInstance), pType(pType), Position(first) {}

    /// The next field, under its member name. Declaring: registerMember (identity and global
    /// false). Binding: initializeInstance at the running position (global false). A field
    /// named after a C++ keyword carries a trailing "_" that the member name drops ("case_" is
    /// the member "case").
    template <class Field>
    void operator()(Field& field, const char* fieldName) {
        const size_t length = std::strlen(fieldName);
        if (length > 1 && fieldName[length - 1] == '_') {
            const std::string name(fieldName, length - 1);
            walk(field, name.c_str());
        } else {
            walk(field, fieldName);
        }
    }
    /// The position after the last field bound (the first position when declaring).
    uint16_t position() const { return Position; }

private:
    template <class Field>
    void walk(Field& field, const char* name) {
        if (pType) {
            field.registerMember(name, pType, false, false);
        } else {
            field.initializeInstance(name, pInstance, Position++, false);
        }
    }

    TREinstanceComplex* pInstance;
    TREtypeComplex* pType;
    uint16_t Position;
};
