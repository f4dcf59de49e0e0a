// TREcppMember.h - the member field of a record class, over a simple value or a record.
//
// One data member of a record class per member of its record type:
//
//   TREcppMember<COLstring> Name;          // "string"
//   TREcppMember<bool> Enabled;            // "boolean"
//   TREcppMember<unsigned int> PollTime;   // "integer"
//   TREcppMember<unsigned short> Port;     // "smallInteger"
//   TREcppMember<Address> Peer;            // a record of Address's type, giving an Address
//
// The record class's member walk attaches each field to its member's child of the bound record
// (initializeInstance) or declares it on the record type (registerMember); every field of this
// kind declares occurrences 1 and 1. The field reads the instance its relationship gives, the
// default one: the attached instance itself, which must be of the class the value needs (a
// simple instance, or a record for a record class; failed precondition
// "pLocalBoundInstance->classType() == TInstance::ClassType" otherwise).
// Assigning one field to another moves the attachment (and a record field's object with its
// ownership); assigning a value writes it (simple fields).
#pragma once

#include "TREcppMemberT.h"
#include "TREcppRelationshipReference.h"

template <class T>
class TREcppMember : public TREcppMemberT<T> {
    using Kind = TREcppMemberKind<T>;

public:
    /// What a record class's getter returns: the string by reference, a flag or number by value,
    /// a record's object by reference.
    using Result = typename Kind::Result;

    /// Detached, without value.
    TREcppMember() = default;
    /// Takes over the other's attachment and value; the other ends detached.
    TREcppMember(const TREcppMember& other) = default;
    TREcppMember& operator=(const TREcppMember& other) = default;
    using TREcppMemberT<T>::operator=;

    /// The relationship's instance (the attached one), which must be of the class the value
    /// needs; null for null.
    TREinstance* boundInstance(TREinstance* pInstance) override {
        using TInstance = typename Kind::Instance;
        TREinstance* pLocalBoundInstance =
            TREcppRelationshipReference::defaultRelationship().boundInstance(pInstance);
        if (pLocalBoundInstance) {
            COL_PRECONDITION(pLocalBoundInstance->classType() == TInstance::ClassType);
        }
        return pLocalBoundInstance;
    }
    /// The member's type for the default relationship.
    TREtype& type() override { return memberType(TREcppRelationshipReference::defaultRelationship()); }
    /// The simple type of the value's base type, or the record class's type.
    virtual TREtype& memberType(const TREcppRelationshipReference&) { return Kind::type(); }
    /// Has the relationship act on this field.
    virtual void dispatchRelationship(const TREcppRelationshipReference& relationship) {
        relationship.dispatch(*this);
    }
    /// A record class declares its own type first, so that the member can name it.
    void registerMember(const char* name, TREtypeComplex* pType, bool identity, bool global) override {
        Kind::declare();
        TREcppMemberT<T>::registerMember(name, pType, identity, global);
    }
};
