// TREcppMemberSimple.h - a member field over a simple value: string, flag or number.
//
// The field is attached to a simple instance (a record's member slot or a vector's element)
// and points at the value inside the instance's variant. Reading a null variant gives it the
// field's base type with its default value ("", false, 0); a variant of another base type fails
// with the variant's mismatch error ("Incorrect type expected string but got integer").
//
//   field = "LAB";              // announces the write (marks the root dirty), then stores
//   const COLstring& code = field.value();
//
// The cached pointer is checked against the variant on each read: a copy into the instance (a
// record copied, a slot moved in its vector) may have replaced the value, and the field then
// takes it again instead of reading freed memory.
#pragma once

#include "TREcppMemberBaseT.h"

template <class T>
class TREcppMemberSimple : public TREcppMemberBaseT<T> {
    using Kind = TREcppMemberKind<T>;

public:
    /// Writes the value: the attached instance is told first (beforeWrite: the root's dirty
    /// mark, a version's own value), then the value pointer is taken again and the value stored
    /// through it. Failed precondition "pInstance != 0" when detached.
    void assign(const T& newValue) {
        this->verifyInstance();
        this->instance()->beforeWrite();
        this->pValue = nullptr;
        this->value() = newValue;
    }
    /// assign. Failed precondition "this->pInstance != 0" when detached.
    TREcppMemberSimple& operator=(const T& newValue) {
        COL_PRECONDITION_TEXT(this->instance() != nullptr, "this->pInstance != 0");
        assign(newValue);
        return *this;
    }

    /// Points at the value of the simple instance's variant, typing a null variant.
    void attachValue(TREinstance* pBound) override {
        COL_PRECONDITION(pBound->classType() == eSimple);
        this->pValue = &Kind::valueIn(static_cast<TREinstanceSimple*>(pBound)->value());
    }
    /// The value is gone: the pointer is dropped.
    void onValueRemove() override { this->clearValue(); }
    /// The base's disconnect; the pointer is dropped either way.
    void onInstanceDisconnect(TREinstance* pInstance) override {
        TREcppMemberBase::onInstanceDisconnect(pInstance);
        this->clearValue();
    }

protected:
    TREcppMemberSimple() = default;
    TREcppMemberSimple(const TREcppMemberSimple&) = default;
    TREcppMemberSimple& operator=(const TREcppMemberSimple&) = default;

    bool isCachedValueCurrent() const override {
        const TREinstance* pInstance = this->instance();
        if (!pInstance || pInstance->classType() != eSimple) {
            return false;
        }
        const TREvariant& current = static_cast<const TREinstanceSimple*>(pInstance)->value();
        // A value of the field's base type is read without a change; any other needs the
        // refresh (and its error).
        return current.baseType() == Kind::BaseType && Kind::addressIn(current) == this->pValue;
    }
};
