// TREtypeComplex.h - the type of records: a name and members, base type's members first.
//
// A record (TREinstanceComplex) has one child slot per member of its type. This build knows a
// complex type by its name and cascade lock only; its members, base type and description come
// with the type registry, and until then the member operations throw "Members of complex types
// are not built yet." (code 0x80000100).
#pragma once

#include "COLstring.h"
#include "TREtype.h"

#include <cstdint>

class TREinstanceComplex;

class TREtypeComplex : public TREtype {
public:
    /// A type of that name without members; no cascade lock.
    explicit TREtypeComplex(const COLstring& name);
    ~TREtypeComplex() override;

    const char* name() const override;
    /// eComplex.
    EClassType classType() const override;
    bool isCascadeLock() const override;
    /// Whether records of this type pass their version lock on to their children.
    void setCascadeLock(bool cascadeLock);

    /// The number of members, the base types' members included.
    uint16_t countOfMember() const;
    /// The index of the member of that name (own members first, then the base type's); 0xFFFF
    /// when there is none.
    uint16_t memberIndex(const COLstring& name) const;
    /// Sets up the record's child slot of every member, base type's members first, with the
    /// record's six-argument member.
    void initializeInstanceMembers(TREinstanceComplex& instance);

private:
    COLstring Name;
    bool CascadeLock = false;
};
