// TREtypeComplexMember.cpp - the description of one member of a complex type.
#include "TREtypeComplexMember.h"

#include "COLerror.h"
#include "TREcppMember.h"
#include "TREtypeSimple.h"

#include <atomic>

// Ties one member description to the six slots of its record: declaring registers the six fields
// on an empty type, binding attaches them to a record's slots, and the accessors then read and
// write through them. Binding has to come before any accessor or setter is used. The resolved type
// pointer lives beside the record, so it is neither stored with it nor replaced when the fields
// are written.
struct TREtypeComplexMember::Members {
    TREcppMember<COLstring> Name;
    TREcppMember<unsigned int> MinOccurs;
    TREcppMember<unsigned int> MaxOccurs;
    TREcppMember<COLstring> Type;
    TREcppMember<bool> Identity;
    TREcppMember<bool> Global;
    // Found on first use, by any thread that makes a record of the owning type.
    std::atomic<TREtype*> pType{nullptr};
};

TREtypeComplexMember::TREtypeComplexMember() : pMember(new Members) {}

// Only the base part comes from the other object; the fresh Members takes over neither its slot
// attachments nor its resolved type.
TREtypeComplexMember::TREtypeComplexMember(const TREtypeComplexMember& other)
    : TREcppClass(other), pMember(new Members) {}

TREtypeComplexMember& TREtypeComplexMember::operator=(const TREtypeComplexMember& other) {
    copy(other);
    return *this;
}

// Defaulted here because unique_ptr can delete Members only where that struct is complete.
TREtypeComplexMember::~TREtypeComplexMember() = default;

const char* TREtypeComplexMember::typeName() { return "ComplexTypeMember"; }

TREcppClass* TREtypeComplexMember::__createCppClass() { return new TREtypeComplexMember; }

// A temporary unbound object is enough, since declaring touches the type and no record; null means
// no derived type is waiting for this one as its base.
void TREtypeComplexMember::sInitializeType() { TREtypeComplexMember().initializeType(nullptr); }

TREcppClass* TREtypeComplexMember::handle() { return this; }

TREtypeComplex* TREtypeComplexMember::initializeType(TREtypeComplex* pDerivedType) {
    return declareType(typeName(), &__createCppClass, pDerivedType);
}

uint16_t TREtypeComplexMember::initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType) {
    return _initializeMembers(pInstance, pType, 0);
}

uint16_t TREtypeComplexMember::_initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType,
                                                  uint16_t) {
    Members& m = *pMember;
    // An empty member list means the type is still being declared. A null type skips this branch
    // and goes straight to binding.
    if (pType && pType->countOfMember() == 0) {
        // The registration order must match the two arrays below, because binding works by
        // position: "Type" is registered fourth and is bound as slot 3, a string.
        m.Name.registerMember("Name", pType, true, false);
        m.MinOccurs.registerMember("MinOccurs", pType, false, false);
        m.MaxOccurs.registerMember("MaxOccurs", pType, false, false);
        m.Type.registerMember("Type", pType, false, false);
        m.Identity.registerMember("Identity", pType, false, false);
        m.Global.registerMember("Global", pType, false, false);
        return 0;
    }
    COL_PRECONDITION_TEXT(pInstance != 0, "__pInstance != 0");
    TREinstanceComplex& record = *pInstance;
    record.setCountOfMembers(6);
    TREcppMemberBase* const fields[] = {&m.Name, &m.MinOccurs, &m.MaxOccurs, &m.Type, &m.Identity, &m.Global};
    const TREvariantTypeEnum::EBaseType baseTypes[] = {
        TREvariantTypeEnum::eString, TREvariantTypeEnum::eInteger, TREvariantTypeEnum::eInteger,
        TREvariantTypeEnum::eString, TREvariantTypeEnum::eBoolean, TREvariantTypeEnum::eBoolean};
    for (uint16_t i = 0; i < 6; ++i) {
        record.setMember(i, eSimple, TREtypeSimple::getType(baseTypes[i]), true);
        TREinstance& slot = record.member(i);
        // Binding again to the same record leaves a field alone when it is already attached to
        // this slot.
        if (&slot != fields[i]->instance()) {
            fields[i]->attachToInstance(&slot);
        }
    }
    return static_cast<uint16_t>(record.countOfMember());
}

const COLstring& TREtypeComplexMember::name() const { return pMember->Name.value(); }

uint32_t TREtypeComplexMember::minOccurs() const { return pMember->MinOccurs.value(); }

uint32_t TREtypeComplexMember::maxOccurs() const { return pMember->MaxOccurs.value(); }

const COLstring& TREtypeComplexMember::memberTypeName() const { return pMember->Type.value(); }

bool TREtypeComplexMember::isIdentity() const { return pMember->Identity.value(); }

bool TREtypeComplexMember::isGlobal() const { return pMember->Global.value(); }

void TREtypeComplexMember::set(const COLstring& name, uint32_t minOccurs, uint32_t maxOccurs,
                               const COLstring& typeName, bool identity, bool global) {
    Members& m = *pMember;
    m.Name = name;
    m.MinOccurs = minOccurs;
    m.MaxOccurs = maxOccurs;
    m.Type = typeName;
    m.Identity = identity;
    m.Global = global;
}

void TREtypeComplexMember::setMemberTypeName(const COLstring& typeName) { pMember->Type = typeName; }

TREtype& TREtypeComplexMember::type() {
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the type behind it. No lock is held: threads arriving together may each do the lookup
    // and store its result.
    TREtype* pType = pMember->pType.load(std::memory_order_acquire);
    if (pType) {
        return *pType;
    }
    pType = &TREtype::getType(pMember->Type.value().c_str());
    pMember->pType.store(pType, std::memory_order_release);
    COL_POSTCONDITION(pType != 0);
    return *pType;
}
