// TREnamespace.cpp - the type registry: every type of the process, found by its exact name.
#include "TREnamespace.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "COLstring.h"
#include "TREcppMember.h"
#include "TREcppMemberVector.h"
#include "TREcppMemberWalk.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"
#include "TREtypeComplexFunction.h"
#include "TREtypeComplexMember.h"
#include "TREtypeComplexParameter.h"
#include "TREtypeLock.h"
#include "TREtypeSimple.h"

#include <atomic>
#include <string>
#include <unordered_map>

namespace {

/// The process-wide namespace, published once it is fully built.
std::atomic<TREnamespace*> pGlobalInstance{nullptr};
/// Raised whenever another namespace is installed or the installed one ends.
std::atomic<uint32_t> Generation{0};
/// The namespace being bootstrapped, reached only by the building thread (it holds the lock).
TREnamespace* pBuildingInstance = nullptr;

/// A meta type: a type object bound to the record of a root of its own. The type goes first.
struct MetaType {
    explicit MetaType(TREcppClass::CreateFunction create) : Type(create) {}
    TRErootInstance Root;
    TREtypeComplex Type;
};

enum { eComplexTypeMeta, eMemberMeta, eFunctionMeta, eParameterMeta, eNamespaceMeta, eCountOfMeta };

constexpr unsigned CountOfBaseType = 13;

} // namespace

// Declared in the order that lets each part die while what it refers to still exists: the
// complex types' records are typed by the meta types, and every slot by a simple type.
struct TREnamespace::Members {
    std::unique_ptr<TREtypeSimple> SimpleType[CountOfBaseType];
    std::unique_ptr<MetaType> Meta[eCountOfMeta];
    TRErootInstance Root;
    // Keys are copies: a type's name text lives in its record and could be written again.
    std::unordered_map<std::string, TREtype*> Names;
    TREcppMemberVector<TREtypeComplex> Type;
    TREcppMember<COLstring> Name;
    TREcppMember<COLstring> Prefix;
};

TREnamespace::TREnamespace() : pMember(new Members) {
    pMember->Meta[eComplexTypeMeta].reset(new MetaType(&TREtypeComplex::__createCppClass));
    pMember->Meta[eMemberMeta].reset(new MetaType(&TREtypeComplexMember::__createCppClass));
    pMember->Meta[eFunctionMeta].reset(new MetaType(&TREtypeComplexFunction::__createCppClass));
    pMember->Meta[eParameterMeta].reset(new MetaType(&TREtypeComplexParameter::__createCppClass));
    pMember->Meta[eNamespaceMeta].reset(new MetaType(&TREnamespace::__createCppClass));
}

TREnamespace::~TREnamespace() {
    // The record dies with the private part: the object leaves it first.
    if (hasInstance() && TREcppClass::instance().cppClass() == this) {
        TREcppClass::instance().setCppClass(nullptr);
    }
    setInstance(nullptr);
    pMember.reset();
}

TREnamespace& TREnamespace::instance() {
    if (TREnamespace* pFound = pGlobalInstance.load(std::memory_order_acquire)) {
        return *pFound;
    }
    COLlocker lock(TREtypeLock());
    if (TREnamespace* pFound = pGlobalInstance.load(std::memory_order_acquire)) {
        return *pFound;
    }
    if (pBuildingInstance) {
        // A registration on the way of the bootstrap.
        return *pBuildingInstance;
    }
    std::unique_ptr<TREnamespace> pBuilt(new TREnamespace);
    pBuildingInstance = pBuilt.get();
    try {
        pBuilt->bootstrap();
    } catch (...) {
        pBuildingInstance = nullptr;
        throw;
    }
    pBuildingInstance = nullptr;
    pGlobalInstance.store(pBuilt.get(), std::memory_order_release);
    ++Generation;
    return *pBuilt.release();
}

void TREnamespace::bootstrap() {
    Members& m = *pMember;
    struct Step {
        int Meta;
        const char* Name;
    };
    TREtypeComplex& complexType = m.Meta[eComplexTypeMeta]->Type;
    const Step steps[] = {{eComplexTypeMeta, "ComplexType"},
                          {eMemberMeta, "ComplexTypeMember"},
                          {eParameterMeta, "TypeComplexParameter"},
                          {eFunctionMeta, "TypeComplexFunction"},
                          {eNamespaceMeta, "Namespace"}};
    for (const Step& step : steps) {
        MetaType& meta = *m.Meta[step.Meta];
        TREinstanceComplex& record = meta.Root.instance();
        // Every complex type is a "ComplexType" record.
        record.setType(complexType);
        meta.Type.initializeMembers(&record, nullptr);
        meta.Type.setName(COLstring(step.Name));
        addType(meta.Type);
        if (step.Meta == eFunctionMeta) {
            // Declares "ComplexType" with its members, which declare the member, function and
            // parameter types; the types already bound bind again to their grown records.
            const int order[] = {eMemberMeta, eParameterMeta, eFunctionMeta, eComplexTypeMeta};
            for (int each : order) {
                MetaType& declared = *m.Meta[each];
                declared.Type.initializeMembers(&declared.Root.instance(), &complexType);
            }
        }
    }
    initialize(m.Root.instance());
}

void TREnamespace::initInstance(TREnamespace* pNamespace) {
    COLlocker lock(TREtypeLock());
    TREnamespace* pInstalled = pGlobalInstance.load(std::memory_order_acquire);
    if (pInstalled == pNamespace) {
        return;
    }
    COL_PRECONDITION_TEXT(pInstalled == 0, "pGlobalInstance == 0");
    pGlobalInstance.store(pNamespace, std::memory_order_release);
    ++Generation;
}

void TREnamespace::shutdown() {
    COLlocker lock(TREtypeLock());
    TREnamespace* pInstalled = pGlobalInstance.exchange(nullptr, std::memory_order_acq_rel);
    ++Generation;
    delete pInstalled;
}

uint32_t TREnamespace::generation() { return Generation.load(std::memory_order_acquire); }

TREtype& TREnamespace::getType(const char* name) {
    TREtype* pType = hasType(name);
    if (!pType) {
        throw COLerror(COLstring("The following type is not registered: ") + name, __LINE__, __FILE__,
                       COL_ERROR_RESOURCE);
    }
    return *pType;
}

TREtype* TREnamespace::hasType(const char* name) {
    COLlocker lock(TREtypeLock());
    auto found = pMember->Names.find(name ? name : "");
    return found == pMember->Names.end() ? nullptr : found->second;
}

TREtypeComplex& TREnamespace::getComplexType(const char* name, CreateFunction create,
                                             const char* description) {
    COLlocker lock(TREtypeLock());
    TREtypeComplex* pComplex = nullptr;
    if (TREtype* pType = hasType(name)) {
        COL_PRECONDITION(pType->classType() == eComplex);
        pComplex = static_cast<TREtypeComplex*>(pType);
    } else {
        Members& m = *pMember;
        m.Type.value().push_back();
        pComplex = &m.Type[m.Type.size() - 1];
        pComplex->setName(COLstring(name));
        if (description) {
            pComplex->setDescription(description);
        }
        addType(*pComplex);
    }
    if (create) {
        pComplex->setCreateCppClassFunction(create);
    }
    return *pComplex;
}

TREtypeSimple& TREnamespace::getSimpleType(TREvariantTypeEnum::EBaseType baseType) {
    COLlocker lock(TREtypeLock());
    const unsigned index = static_cast<unsigned>(baseType);
    if (index < CountOfBaseType && pMember->SimpleType[index]) {
        return *pMember->SimpleType[index];
    }
    // Refuses a base type past the last one.
    std::unique_ptr<TREtypeSimple> pMade(new TREtypeSimple(baseType));
    TREtypeSimple& made = *pMade;
    pMember->SimpleType[index] = std::move(pMade);
    addType(made);
    return made;
}

uint32_t TREnamespace::countOfComplexType() { return pMember->Type.size(); }

TREtypeComplex& TREnamespace::complexType(uint32_t index) { return pMember->Type[index]; }

const char* TREnamespace::name() { return pMember->Name.value().c_str(); }

const char* TREnamespace::prefix() { return pMember->Prefix.value().c_str(); }

void TREnamespace::addType(TREtype& type) {
    COLlocker lock(TREtypeLock());
    // The first type under a name keeps it.
    pMember->Names.emplace(type.name(), &type);
}

void TREnamespace::onInitialized() {
    COLlocker lock(TREtypeLock());
    for (uint32_t i = 0; i < pMember->Type.size(); ++i) {
        addType(pMember->Type[i]);
    }
}

TREtypeComplex& TREnamespace::complexTypeMemberType() { return pMember->Meta[eMemberMeta]->Type; }

TREtypeComplex& TREnamespace::complexTypeFunctionType() { return pMember->Meta[eFunctionMeta]->Type; }

TREtypeComplex& TREnamespace::complexTypeParameterType() { return pMember->Meta[eParameterMeta]->Type; }

const char* TREnamespace::typeName() { return "Namespace"; }

TREtypeComplex& TREnamespace::type() {
    static thread_local TREtypeCache Cache;
    return registeredType(typeName(), Cache);
}

TREcppClass* TREnamespace::__createCppClass() { return new TREnamespace; }

void TREnamespace::sInitializeType() { TREnamespace().initializeType(nullptr); }

TREcppClass* TREnamespace::handle() { return this; }

TREtypeComplex* TREnamespace::initializeType(TREtypeComplex* pDerivedType) {
    return declareType(typeName(), &__createCppClass, pDerivedType);
}

uint16_t TREnamespace::initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType) {
    return _initializeMembers(pInstance, pType, 0);
}

uint16_t TREnamespace::_initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType,
                                          uint16_t first) {
    TREcppMemberWalk walk(pInstance, pType, first);
    walk(pMember->Type, "Type");
    walk(pMember->Name, "Name");
    walk(pMember->Prefix, "Prefix");
    return walk.position();
}
