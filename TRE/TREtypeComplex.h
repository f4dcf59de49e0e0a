// TREtypeComplex.h - the type of records: a name and members, base type's members first.
//
// A record (TREinstanceComplex) has one child slot per member of its type. This build knows a
// complex type by its name and cascade lock only; its members, base type, create function and
// description come with the type registry, and until then the operations that need them throw
// "Members of complex types are not built yet." (code 0x80000100), and the registry's lookup
// "Named types are not built yet.".
#pragma once

#include "COLstring.h"
#include "TREcppClass.h"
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

    /// Appends a member of that name, occurrences and type; identity and global flags as
    /// given.
    void addMember(const char* name, uint32_t minOccurs, uint32_t maxOccurs, TREtype& memberType,
                   bool identity, bool global);
    /// Whether the type has a base type.
    bool hasBaseType() const;
    /// Makes the base the type's base type, once: a type that has one keeps it.
    void setBaseType(TREtypeComplex& base);
    /// True when the other is this type or one of its base types.
    bool isDerivedFrom(const TREtypeComplex& other) const;
    /// A new object of the class bound to the type, made by its create function.
    TREcppClass* createCppClass();

    /// The complex type registered under that name; when there is none, a new one with that
    /// create function and description is registered. A create function given replaces the
    /// type's earlier one.
    static TREtypeComplex& getType(const char* name, TREcppClass::CreateFunction create,
                                   const char* description);

private:
    COLstring Name;
    bool CascadeLock = false;
};
