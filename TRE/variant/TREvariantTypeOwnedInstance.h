// TREvariantTypeOwnedInstance.h - the shared part of the complex and collection base types.
//
// Both own one instance of an instance tree: copying has the target's instance copy the
// source's, two values compare 0 when their instances are equal (isEqual) and 1 otherwise, and
// a value is never the default. A concrete type adds its hook call, texts and visit operation.
#pragma once

#include "TREvariantTypeOwned.h"

template <class Instance, Instance* TREvariant::ValueWord::*Member>
class TREvariantTypeOwnedInstance : public TREvariantTypeOwned<Instance, Member> {
    using Base = TREvariantTypeOwned<Instance, Member>;

public:
    void copyValue(TREvariant& target, const TREvariant& source) const override {
        Base::object(target).copy(Base::object(source));
    }
    int32_t compare(const TREvariant& a, const TREvariant& b) const override {
        return Base::object(a).isEqual(Base::object(b)) ? 0 : 1;
    }
    bool isDefault(const TREvariant&) const override { return false; }
};
