// TREtypeComplexMember.h - the description of one member of a complex type.
//
// A record of the type "ComplexTypeMember", one per member in the "Member" list of its complex
// type: the member's name, occurrences, the registered name of its type and two flags. A
// member of maximum occurrence 2 or more is a list (a vector instance); a global member's
// instances keep one value for all versions. The description's own slots are made by position
// and version-locked, without reading the description of "ComplexTypeMember" itself, so the
// registry can describe its own meta types.
//
//   TREtypeComplexMember& member = type.member(2);
//   member.name();           // "Port"
//   member.type();           // the registered type named by "Type", resolved once and kept
#pragma once

#include "COLstring.h"
#include "TREcppClass.h"

#include <cstdint>
#include <memory>

class TREtype;

class TREtypeComplexMember : public TREcppClass {
public:
    /// Unbound, type not resolved.
    TREtypeComplexMember();
    /// A new object starts unbound.
    TREtypeComplexMember(const TREtypeComplexMember& other);
    TREtypeComplexMember& operator=(const TREtypeComplexMember& other);
    /// Releases the fields in reverse order.
    ~TREtypeComplexMember() override;

    /// "ComplexTypeMember".
    static const char* typeName();
    /// A new, unbound TREtypeComplexMember: the create function of "ComplexTypeMember".
    static TREcppClass* __createCppClass();
    /// Declares "ComplexTypeMember" with its six members when it has none yet.
    static void sInitializeType();

    /// The object itself.
    TREcppClass* handle() override;
    /// The "ComplexTypeMember" type, declared on first use; given as base to a derived type.
    TREtypeComplex* initializeType(TREtypeComplex* pDerivedType) override;
    /// _initializeMembers(pInstance, pType, 0).
    uint16_t initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType) override;
    /// With a type that has no members: declares the six members ("Name" the identity), 0.
    /// Otherwise binds: the record gets six version-locked simple slots (string, integer,
    /// integer, string, boolean, boolean) and the fields attach to them; answers 6. Failed
    /// precondition "__pInstance != 0" when binding without a record.
    uint16_t _initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType, uint16_t first);

    /// The member's values, refreshed. Failed preconditions of the fields while unbound.
    const COLstring& name() const;
    uint32_t minOccurs() const;
    uint32_t maxOccurs() const;
    /// The registered name of the member's type.
    const COLstring& memberTypeName() const;
    bool isIdentity() const;
    bool isGlobal() const;
    /// Writes all six values, in member order.
    void set(const COLstring& name, uint32_t minOccurs, uint32_t maxOccurs, const COLstring& typeName,
             bool identity, bool global);
    /// Replaces the registered name of the member's type (the resolved type stays).
    void setMemberTypeName(const COLstring& typeName);

    /// The registered type named by "Type", looked up on the first call and kept for the
    /// object's life: a later change of "Type" does not change it. Throws the registry's
    /// "The following type is not registered: <name>" (nothing kept, a later call tries again);
    /// failed precondition "pValue != 0" when "Type" has no value.
    TREtype& type();

private:
    struct Members;
    std::unique_ptr<Members> pMember;
};
