// TREtypeComplex.h - the type of records: named members, a base type's members first.
//
// A complex type is an ordered list of members, each with a name, occurrences, a type and two
// flags (identity: the member identifies its record; global: its instances keep one value for
// all versions); optionally a base type whose members are numbered first; a description; a
// cascade lock; methods and events; and the create function of its program class. A record
// (TREinstanceComplex) has one child slot per member of its type.
//
// The type is itself a record class of the type "ComplexType": its name, base type name,
// cascade lock, description and its lists of members, methods and events are members of its
// own "ComplexType" record, read and written through member fields. It must be bound to such a
// record before any of them is used (the registry binds every type it makes, TREnamespace).
// Beside the record it keeps its own indexes: member name to index, the identity members, the
// derived types, the resolved base type and the member counts.
//
//   TREtypeComplex& client = TREtypeComplex::getType("Client", &Client::__createCppClass, nullptr);
//   client.addMember("Name", 1, 1, TREtypeSimple::getType(eString), true, false);
//   client.memberIndex("Name");   // 0 (0xFFFF for an unknown name)
//
// Member lists change under TREtypeLock().
#pragma once

#include "COLstring.h"
#include "TREcppClass.h"
#include "TREtype.h"

#include <cstdint>
#include <memory>

class TREinstanceComplex;
class TREtypeComplexFunction;
class TREtypeComplexMember;

class TREtypeComplex : public TREtype, public TREcppClass {
public:
    /// Unbound, with that create function (may be null), no base type and no members.
    explicit TREtypeComplex(CreateFunction create = nullptr);
    /// Releases the fields in reverse order; unregisters nothing.
    ~TREtypeComplex() override;

    // The type.
    /// The "Name" member, "" when empty.
    const char* name() const override;
    /// eComplex.
    EClassType classType() const override;
    /// True when the "CascadeLock" member is bound and true; false for an unbound type.
    bool isCascadeLock() const override;
    /// A new object of the type's class, made by the create function. Failed precondition
    /// "pMember->pCreateCppClassFunction != 0" without one.
    virtual TREcppClass* createCppClass() const;
    /// The "Description" member, "" when empty.
    virtual const char* description() const;
    /// The "Name" member.
    COLstring stringName() const;
    void setName(const COLstring& name);
    void setDescription(const char* description);
    void setCascadeLock(bool cascadeLock);
    bool hasCreateCppClass() const;
    void setCreateCppClassFunction(CreateFunction create);

    // Members, numbered base type's members first.
    /// Appends an own member: a new "ComplexTypeMember" record with the six values; the name
    /// now gives the new index (a name declared before keeps one entry, for the newer member);
    /// an identity member joins the identity list. Nothing is checked.
    void addMember(const char* name, uint32_t minOccurs, uint32_t maxOccurs, TREtype& memberType,
                   bool identity, bool global);
    /// Removes the own member of that index; the later ones move down one place. An index of
    /// a base member changes nothing. Failed precondition "pValue != 0" when the member's name
    /// is not in the name table.
    void removeMember(uint32_t index);
    uint16_t countOfMember() const;
    uint16_t countOfOwnMember() const;
    uint16_t countOfBaseMember() const;
    /// The member's record: a base member's from the base type. Failed precondition of the
    /// member vector past the last member.
    TREtypeComplexMember& member(uint16_t index);
    const TREtypeComplexMember& member(uint16_t index) const;
    /// The index of the member of that name (own members, then the base type's); 0xFFFF when
    /// there is none. Exact, case-sensitive.
    uint16_t memberIndex(const COLstring& name) const;
    /// A number that changes whenever any complex type may give another memberIndex for a name
    /// (members added or removed, a base type set) or a type goes away: an index cached with it
    /// holds while the number stays.
    static uint64_t layoutRevision();
    /// The first member in index order whose name is that text, or null.
    TREtypeComplexMember* getMember(const COLstring& name);
    uint16_t countOfIdentity() const;
    /// The member index at that position of the identity list ("Index < m_Size" past it).
    uint16_t identity(uint16_t position) const;
    /// Sets up the record's member slots, base type's members first.
    void initializeInstanceMembers(TREinstanceComplex& instance);

    // Methods and events.
    TREtypeComplexFunction& addMethod(const char* name);
    TREtypeComplexFunction& addEvent(const char* name);
    /// The own methods plus the base type's.
    uint16_t countOfMethod() const;
    /// A method by index, the base type's first.
    TREtypeComplexFunction& method(uint16_t index);
    const TREtypeComplexFunction& method(uint16_t index) const;

    // Base and derived types.
    bool hasBaseType() const;
    /// The base type. Failed precondition "pMember->pBaseType != 0" without one.
    const TREtypeComplex& baseType() const;
    /// The base type, resolved from the "BaseType" name when not set yet (counts unchanged).
    /// Failed precondition "BaseType.classType() == eComplex" for a simple type.
    TREtypeComplex& baseType();
    /// Makes the base the base type, once: takes its member count as the count of base
    /// members and enters this type in its derived types. A type with a base keeps it.
    void setBaseType(TREtypeComplex& base);
    uint16_t countOfDerivedType() const;
    TREtypeComplex& derivedType(uint16_t position) const;
    /// True when the other is this very type or one of its base types.
    bool isDerivedFrom(const TREtypeComplex& other) const;

    // The record pattern of "ComplexType".
    /// "ComplexType".
    static const char* typeName();
    /// The registered "ComplexType" type.
    static TREtypeComplex& type();
    /// A new unbound type whose own create function is this one.
    static TREcppClass* __createCppClass();
    /// Declares "ComplexType" with its seven members when it has none yet.
    static void sInitializeType();
    /// The type itself.
    TREcppClass* handle() override;
    /// Once bound: resolves the base type from its name, renumbers the own members after the
    /// base's and sets the member count.
    void onInitialized() override;
    TREtypeComplex* initializeType(TREtypeComplex* pDerivedType) override;
    uint16_t initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType) override;
    /// With a type whose member list is empty: declares the seven members of "ComplexType",
    /// 0. Otherwise binds to the record (seven version-locked slots) and answers its member
    /// count. Failed preconditions "ipInstance != 0" and "pInstance == 0 || pInstance ==
    /// ipInstance".
    uint16_t _initializeMembers(TREinstanceComplex* ipInstance, TREtypeComplex* pType, uint16_t first);

    /// The complex type registered under that name, made and registered when there is none
    /// (TREnamespace::getComplexType).
    static TREtypeComplex& getType(const char* name, CreateFunction create, const char* description);

private:
    void addDerivedType(TREtypeComplex& derived);
    TREtypeComplexFunction& addFunction(bool event, const char* name);
    /// Enters the own member at that position under its name with index base count + position.
    void indexOwnMember(uint32_t position);

    struct Members;
    std::unique_ptr<Members> pMember;
};
