// TREtypeComplex.cpp - the type of records: named members, a base type's members first.
#include "TREtypeComplex.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "TREcppMember.h"
#include "TREcppMemberVector.h"
#include "TREinstanceComplex.h"
#include "TREnamespace.h"
#include "TREtypeComplexFunction.h"
#include "TREtypeComplexMember.h"
#include "TREtypeLock.h"
#include "TREtypeSimple.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

// Describes a record type as a list of named members that is itself kept in a record, so a type
// can be handled like other data. Registration fills the list through addMember and setBaseType; a
// type whose record was filled from data gets its lookup tables from onInitialized. Member indexes
// count the base type's members first and the own ones after them, and lookup, removal and
// instance building share that numbering. addMember, removeMember, setBaseType and onInitialized
// hold the type lock while they change the tables, and changes to name lookup raise a process-wide
// revision.
struct TREtypeComplex::Members {
    explicit Members(CreateFunction create) : pCreateCppClassFunction(create) {}

    CreateFunction pCreateCppClassFunction;
    TREcppMember<COLstring> Name;
    TREcppMemberVector<TREtypeComplexMember> Member;
    TREcppMember<COLstring> BaseType;
    TREcppMember<bool> CascadeLock;
    TREcppMember<COLstring> Description;
    TREcppMemberVector<TREtypeComplexFunction> Method;
    TREcppMemberVector<TREtypeComplexFunction> Event;
    // Keys are copies: a member's own Name text may be written again later.
    std::unordered_map<std::string, uint16_t> MemberIndex;
    // Indexes of the own identity members in the full numbering, base members counted in. Identity
    // members of the base are not repeated here.
    std::vector<uint16_t> Identity;
    // Plain pointers, not owned, in the order in which the derived types named this one as their
    // base.
    std::vector<TREtypeComplex*> DerivedType;
    // Not owned. It stays null while "BaseType" holds a name that has not been resolved yet, and
    // hasBaseType tests just this pointer.
    TREtypeComplex* pBaseType = nullptr;
    // Index of the first own member: under a base of 3 members, own position 1 has index 4. The
    // number is copied when the base is linked and does not follow members the base gains
    // afterwards.
    uint16_t CountOfBaseMember = 0;
    uint16_t CountOfMember = 0;
};

namespace {

const char* textOf(const COLstring& text) { return text.c_str(); }

/// The base type a "BaseType" name stands for; throws for an unknown name or a simple type.
TREtypeComplex& resolveBaseType(const COLstring& name) {
    TREtype& BaseType = TREtype::getType(name.c_str());
    // Has to come before the static_cast, which does not check the class itself: a simple type
    // cast this way would be undefined behaviour.
    COL_PRECONDITION(BaseType.classType() == eComplex);
    return static_cast<TREtypeComplex&>(BaseType);
}

} // namespace

namespace {
std::atomic<uint64_t> LayoutRevision{1};

// One counter serves all types, so a change to one type makes revisions remembered for the others
// outdated too. The release here pairs with the acquire in layoutRevision: a thread that reads the
// new number also sees the writes made before it was raised.
void layoutChanged() { LayoutRevision.fetch_add(1, std::memory_order_release); }
} // namespace

TREtypeComplex::TREtypeComplex(CreateFunction create) : pMember(new Members(create)) {}

// Another type may take this one's address.
TREtypeComplex::~TREtypeComplex() { layoutChanged(); }

uint64_t TREtypeComplex::layoutRevision() { return LayoutRevision.load(std::memory_order_acquire); }

const char* TREtypeComplex::name() const { return textOf(pMember->Name.value()); }

EClassType TREtypeComplex::classType() const { return eComplex; }

bool TREtypeComplex::isCascadeLock() const {
    // A type not yet bound to its record has no instance behind the field, and answers false
    // without reading the value.
    return pMember->CascadeLock.instance() != nullptr && pMember->CascadeLock.value();
}

TREcppClass* TREtypeComplex::createCppClass() const {
    COL_PRECONDITION(pMember->pCreateCppClassFunction != 0);
    return pMember->pCreateCppClassFunction();
}

const char* TREtypeComplex::description() const { return textOf(pMember->Description.value()); }

COLstring TREtypeComplex::stringName() const { return pMember->Name.value(); }

void TREtypeComplex::setName(const COLstring& name) { pMember->Name = name; }

void TREtypeComplex::setDescription(const char* description) {
    pMember->Description = COLstring(description);
}

void TREtypeComplex::setCascadeLock(bool cascadeLock) {
    COLlocker lock(TREtypeLock());
    // Every binding of a record class sets it again: the same value is not written, so that
    // bindings on several threads only read the type.
    if (pMember->CascadeLock.instance() == nullptr || pMember->CascadeLock.value() != cascadeLock) {
        pMember->CascadeLock = cascadeLock;
    }
}

bool TREtypeComplex::hasCreateCppClass() const { return pMember->pCreateCppClassFunction != nullptr; }

void TREtypeComplex::setCreateCppClassFunction(CreateFunction create) {
    COLlocker lock(TREtypeLock());
    // Null is accepted and leaves the type without a create function: hasCreateCppClass then
    // answers false and createCppClass fails its precondition.
    if (pMember->pCreateCppClassFunction != create) {
        pMember->pCreateCppClassFunction = create;
    }
}

void TREtypeComplex::addMember(const char* name, uint32_t minOccurs, uint32_t maxOccurs, TREtype& memberType,
                               bool identity, bool global) {
    COLlocker lock(TREtypeLock());
    Members& m = *pMember;
    // Counted first: the new member record's class declares its own type on the way, and a
    // type that already counts a member is not declared again.
    ++m.CountOfMember;
    m.Member.value().push_back();
    const uint32_t position = m.Member.size() - 1;
    TREtypeComplexMember& record = m.Member[position];
    // The member's type is recorded by its name, not by address, so the name must be one the
    // registry can find when the type is asked for.
    record.set(COLstring(name), minOccurs, maxOccurs, COLstring(memberType.name()), identity, global);
    indexOwnMember(position);
    if (identity) {
        m.Identity.push_back(static_cast<uint16_t>(m.CountOfBaseMember + position));
    }
}

void TREtypeComplex::indexOwnMember(uint32_t position) {
    Members& m = *pMember;
    const COLstring& name = m.Member[position].name();
    // Assignment replaces an earlier entry, so of two own members with the same name the later one
    // is found. It also lets onInitialized run over names that are already indexed.
    m.MemberIndex[std::string(name.c_str(), name.size())] =
        static_cast<uint16_t>(m.CountOfBaseMember + position);
    layoutChanged();
}

// Removes an own member by its index in the full numbering and closes the gap. With 2 base members
// and own members a, b, c at 2, 3, 4, removing index 3 takes own position 1 and moves c from 4 to
// 3, in the name table as well as in the identity list.
void TREtypeComplex::removeMember(uint32_t index) {
    COLlocker lock(TREtypeLock());
    Members& m = *pMember;
    // An inherited member belongs to the base type, so the call changes nothing for it.
    if (index < m.CountOfBaseMember) {
        return;
    }
    const uint32_t position = index - m.CountOfBaseMember;
    TREtypeComplexMember& record = m.Member[position];
    const COLstring& name = record.name();
    auto found = m.MemberIndex.find(std::string(name.c_str(), name.size()));
    COL_PRECONDITION_TEXT(found != m.MemberIndex.end(), "pValue != 0");
    const uint16_t removed = found->second;
    // The identity entry is dropped while the record still exists, since both the flag and the
    // name are read from it; removing the record from the list comes after the last use of these
    // references.
    if (record.isIdentity()) {
        for (auto it = m.Identity.begin(); it != m.Identity.end(); ++it) {
            if (*it == removed) {
                m.Identity.erase(it);
                break;
            }
        }
    }
    m.MemberIndex.erase(found);
    layoutChanged();
    m.Member.value().remove(position);
    --m.CountOfMember;
    // The removed entry is already gone, so just the indexes behind it have to move down by one.
    for (auto& entry : m.MemberIndex) {
        if (entry.second > index) {
            --entry.second;
        }
    }
    for (uint16_t& entry : m.Identity) {
        if (entry > index) {
            --entry;
        }
    }
}

uint16_t TREtypeComplex::countOfMember() const { return pMember->CountOfMember; }

uint16_t TREtypeComplex::countOfOwnMember() const { return static_cast<uint16_t>(pMember->Member.size()); }

uint16_t TREtypeComplex::countOfBaseMember() const { return pMember->CountOfBaseMember; }

// An index below the base count is passed on unchanged, because the base numbers its own members
// from the same zero. With 2 members in the base's base, 1 in the base and index 2, this type
// hands over to the base, which subtracts 2 and returns its own position 0.
TREtypeComplexMember& TREtypeComplex::member(uint16_t index) {
    Members& m = *pMember;
    if (index < m.CountOfBaseMember) {
        return baseType().member(index);
    }
    return m.Member[index - m.CountOfBaseMember];
}

const TREtypeComplexMember& TREtypeComplex::member(uint16_t index) const {
    return const_cast<TREtypeComplex*>(this)->member(index);
}

// Searches the own names first and then up the chain of bases, so an own member hides an inherited
// one of the same name. The result needs no shift, as base indexes are valid in the derived type.
// 0xFFFF means that no member has the name.
uint16_t TREtypeComplex::memberIndex(const COLstring& name) const {
    const Members& m = *pMember;
    auto found = m.MemberIndex.find(std::string(name.c_str(), name.size()));
    if (found != m.MemberIndex.end()) {
        return found->second;
    }
    // Uses the pointer directly rather than baseType(), so a lookup never triggers resolving the
    // base by name.
    if (m.pBaseType) {
        return m.pBaseType->memberIndex(name);
    }
    return 0xFFFF;
}

// Compares names one by one in index order, inherited members first, and reads them from the
// records instead of the name table. Null when none matches.
TREtypeComplexMember* TREtypeComplex::getMember(const COLstring& name) {
    for (uint16_t i = 0; i < countOfMember(); ++i) {
        TREtypeComplexMember& record = member(i);
        if (record.name().compare(name.c_str()) == 0) {
            return &record;
        }
    }
    return nullptr;
}

uint16_t TREtypeComplex::countOfIdentity() const { return static_cast<uint16_t>(pMember->Identity.size()); }

uint16_t TREtypeComplex::identity(uint16_t position) const {
    // The vector's own indexing does not check the range, so the check has to stand here.
    COL_PRECONDITION_TEXT(position < pMember->Identity.size(), "Index < m_Size");
    return pMember->Identity[position];
}

// Fills a record instance from the topmost base down, so that each slot gets the same index that
// member() and memberIndex() use for it.
void TREtypeComplex::initializeInstanceMembers(TREinstanceComplex& instance) {
    Members& m = *pMember;
    if (m.pBaseType) {
        m.pBaseType->initializeInstanceMembers(instance);
    }
    for (uint32_t i = 0; i < m.Member.size(); ++i) {
        TREtypeComplexMember& record = m.Member[i];
        instance.member(static_cast<uint16_t>(m.CountOfBaseMember + i), record.name(), record.minOccurs(),
                        record.maxOccurs(), record.type(), record.isGlobal());
    }
}

TREtypeComplexFunction& TREtypeComplex::addFunction(bool event, const char* name) {
    TREcppMemberVector<TREtypeComplexFunction>& list = event ? pMember->Event : pMember->Method;
    list.value().push_back();
    TREtypeComplexFunction& function = list[list.size() - 1];
    function.setName(COLstring(name));
    return function;
}

TREtypeComplexFunction& TREtypeComplex::addMethod(const char* name) { return addFunction(false, name); }

TREtypeComplexFunction& TREtypeComplex::addEvent(const char* name) { return addFunction(true, name); }

// Methods are counted along the base chain on each call, unlike members, whose base count is
// stored. A method added to a base therefore shows up in its derived types at once.
uint16_t TREtypeComplex::countOfMethod() const {
    const uint16_t own = static_cast<uint16_t>(pMember->Method.size());
    return static_cast<uint16_t>(pMember->pBaseType ? own + pMember->pBaseType->countOfMethod() : own);
}

// Base methods come first: with 2 of them, index 1 goes to the base and index 3 becomes own
// position 1.
TREtypeComplexFunction& TREtypeComplex::method(uint16_t index) {
    if (TREtypeComplex* pBase = pMember->pBaseType) {
        const uint16_t inBase = pBase->countOfMethod();
        if (index < inBase) {
            return pBase->method(index);
        }
        index = static_cast<uint16_t>(index - inBase);
    }
    return pMember->Method[index];
}

const TREtypeComplexFunction& TREtypeComplex::method(uint16_t index) const {
    return const_cast<TREtypeComplex*>(this)->method(index);
}

bool TREtypeComplex::hasBaseType() const { return pMember->pBaseType != nullptr; }

const TREtypeComplex& TREtypeComplex::baseType() const {
    COL_PRECONDITION(pMember->pBaseType != 0);
    return *pMember->pBaseType;
}

// Resolves the "BaseType" name on first use and keeps the pointer; it throws when the name is not
// registered. The const form does not resolve and fails its precondition instead.
TREtypeComplex& TREtypeComplex::baseType() {
    if (!pMember->pBaseType) {
        pMember->pBaseType = &resolveBaseType(pMember->BaseType.value());
        layoutChanged(); // the base's names are found from now on
    }
    return *pMember->pBaseType;
}

// Links the base and shifts the numbering by its member count: a base of 3 members turns a count
// of 0 into 3, and the first member added afterwards gets index 3.
void TREtypeComplex::setBaseType(TREtypeComplex& base) {
    COLlocker lock(TREtypeLock());
    Members& m = *pMember;
    // The first base stays. Without this return, a repeated declaration would add the base's
    // members to the count again and list this type twice among the derived ones.
    if (m.pBaseType) {
        return;
    }
    m.BaseType = COLstring(base.name());
    m.pBaseType = &base;
    m.CountOfBaseMember = base.countOfMember();
    m.CountOfMember = static_cast<uint16_t>(m.CountOfMember + m.CountOfBaseMember);
    layoutChanged();
    base.addDerivedType(*this);
}

uint16_t TREtypeComplex::countOfDerivedType() const {
    return static_cast<uint16_t>(pMember->DerivedType.size());
}

TREtypeComplex& TREtypeComplex::derivedType(uint16_t position) const {
    COL_PRECONDITION_TEXT(position < pMember->DerivedType.size(), "Index < m_Size");
    return *pMember->DerivedType[position];
}

void TREtypeComplex::addDerivedType(TREtypeComplex& derived) { pMember->DerivedType.push_back(&derived); }

// A type counts as derived from itself. Types are compared by address, not by name.
bool TREtypeComplex::isDerivedFrom(const TREtypeComplex& other) const {
    for (const TREtypeComplex* pType = this; pType; pType = pType->pMember->pBaseType) {
        if (pType == &other) {
            return true;
        }
    }
    return false;
}

const char* TREtypeComplex::typeName() { return "ComplexType"; }

TREtypeComplex& TREtypeComplex::type() {
    static thread_local TREtypeCache Cache;
    return registeredType(typeName(), Cache);
}

// A type object made this way starts with this same function as its create function, so it makes
// further type objects until setCreateCppClassFunction replaces it.
TREcppClass* TREtypeComplex::__createCppClass() { return new TREtypeComplex(&__createCppClass); }

void TREtypeComplex::sInitializeType() { TREtypeComplex(&__createCppClass).initializeType(nullptr); }

TREcppClass* TREtypeComplex::handle() { return this; }

// Rebuilds what is not stored in the record: the base pointer, the name table and the counts. With
// a base of 3 members and 2 own ones, the own names get indexes 3 and 4 and the count becomes 5.
void TREtypeComplex::onInitialized() {
    COLlocker lock(TREtypeLock());
    Members& m = *pMember;
    // The base has to be linked before the loop below, which adds its member count to each own
    // position. An already linked base is kept.
    if (!m.pBaseType && !m.BaseType.value().is_null()) {
        m.pBaseType = &resolveBaseType(m.BaseType.value());
        m.CountOfBaseMember = m.pBaseType->countOfMember();
        layoutChanged();
    }
    for (uint32_t i = 0; i < m.Member.size(); ++i) {
        indexOwnMember(i);
    }
    // Assigned rather than added to, so calling this again does not count members twice.
    m.CountOfMember = static_cast<uint16_t>(m.CountOfBaseMember + m.Member.size());
}

TREtypeComplex* TREtypeComplex::initializeType(TREtypeComplex* pDerivedType) {
    return declareType(typeName(), &__createCppClass, pDerivedType);
}

uint16_t TREtypeComplex::initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType) {
    return _initializeMembers(pInstance, pType, 0);
}

// Works in one of two ways. Given a type without own members, it declares the seven members there
// and returns 0 without binding anything; otherwise it binds the fields to the record and returns
// the record's member count.
uint16_t TREtypeComplex::_initializeMembers(TREinstanceComplex* ipInstance, TREtypeComplex* pType, uint16_t) {
    Members& m = *pMember;
    if (pType && pType->countOfOwnMember() == 0) {
        m.Name.registerMember("Name", pType, true, false);
        m.Member.registerMember("Member", pType, false, false);
        m.BaseType.registerMember("BaseType", pType, false, false);
        m.CascadeLock.registerMember("CascadeLock", pType, false, false);
        m.Description.registerMember("Description", pType, true, false);
        m.Method.registerMember("Method", pType, false, false);
        m.Event.registerMember("Event", pType, false, false);
        return 0;
    }
    COL_PRECONDITION(ipInstance != 0);
    // Binding again to the same record is allowed, as the registry does during its bootstrap;
    // moving a bound type to another record is refused.
    COL_PRECONDITION_TEXT(!hasInstance() || &instance() == ipInstance,
                          "pInstance == 0 || pInstance == ipInstance");
    TREinstanceComplex& record = *ipInstance;
    setInstance(ipInstance);
    if (record.cppClass() != this) {
        record.setCppClass(this);
    }
    // The meta types are taken from the registry directly: during its bootstrap they are not
    // registered yet.
    TREnamespace& registry = TREnamespace::instance();
    TREtype& string = TREtypeSimple::getType(TREvariantTypeEnum::eString);
    TREtype& boolean = TREtypeSimple::getType(TREvariantTypeEnum::eBoolean);
    TREtype& memberType = registry.complexTypeMemberType();
    TREtype& functionType = registry.complexTypeFunctionType();
    struct Slot {
        TREcppMemberBase& Field;
        EClassType Class;
        TREtype& Type;
    };
    // The order must match the registration order above, since a slot is found by its position:
    // "Member" is registered second and so is slot 1.
    const Slot slots[] = {{m.Name, eSimple, string},        {m.Member, eVector, memberType},
                          {m.BaseType, eSimple, string},    {m.CascadeLock, eSimple, boolean},
                          {m.Description, eSimple, string}, {m.Method, eVector, functionType},
                          {m.Event, eVector, functionType}};
    record.setCountOfMembers(7);
    for (uint16_t i = 0; i < 7; ++i) {
        TREinstance& child = record.setMember(i, slots[i].Class, slots[i].Type, true);
        // When the type is bound again, a field that already sits on this child is left attached
        // as it is.
        if (&child != slots[i].Field.instance()) {
            slots[i].Field.attachToInstance(&child);
        }
    }
    return static_cast<uint16_t>(record.countOfMember());
}

TREtypeComplex& TREtypeComplex::getType(const char* name, CreateFunction create, const char* description) {
    return TREnamespace::instance().getComplexType(name, create, description);
}
