// TREnamespace.h - the type registry: every type of the process, found by its exact name.
//
// One namespace per process (instance), made on first use. It owns the simple types (one per
// base type, made and entered on first request), the complex types it makes (getComplexType)
// and five meta types that describe types themselves: "ComplexType", "ComplexTypeMember",
// "TypeComplexFunction", "TypeComplexParameter" and "Namespace". It is itself a record of the
// type "Namespace" whose "Type" list holds the complex types, so the whole set of types is an
// instance tree; reading a "Namespace" record into it and calling onInitialized enters the
// types of its list.
//
// Names are exact and case-sensitive; the first type entered under a name keeps it.
//
//   TREtype::getType("string");       // throws until the simple type was first requested
//   TREnamespace::instance().getSimpleType(TREvariantTypeEnum::eString);
//   TREtypeComplex::getType("Client", &Client::__createCppClass, "A client");
//
// Every registration runs under TREtypeLock(). shutdown ends the registry and every type in
// it; a later instance() builds a fresh one.
#pragma once

#include "TREcppClass.h"
#include "TREvariantTypeEnum.h"

#include <cstdint>
#include <memory>

class TRErootInstance;
class TREtype;
class TREtypeComplex;
class TREtypeSimple;

class TREnamespace : public TREcppClass {
public:
    /// An unbound namespace with its own root, its tables and the five meta types, unbound.
    TREnamespace();
    /// Ends every type it owns.
    ~TREnamespace() override;
    TREnamespace(const TREnamespace&) = delete;
    TREnamespace& operator=(const TREnamespace&) = delete;

    /// The process-wide namespace, made and bootstrapped on the first call.
    static TREnamespace& instance();
    /// Installs the namespace as the process-wide one; the one installed already changes
    /// nothing. Failed precondition "pGlobalInstance == 0" while another is installed.
    static void initInstance(TREnamespace* pNamespace);
    /// Deletes the process-wide namespace, when there is one. Types taken from it are gone.
    static void shutdown();
    /// Changes whenever a namespace is installed or ends: a type found in an earlier
    /// generation may be gone.
    static uint32_t generation();

    /// The type of that name. Throws "The following type is not registered: <name>" (code
    /// 0x80000500) for an unknown name.
    TREtype& getType(const char* name);
    /// The type entered under exactly that name, or null.
    TREtype* hasType(const char* name);
    /// The complex type of that name; a new one (create function of TREtypeComplex unless one
    /// is given, the description when given) is made, listed and entered when there is none.
    /// A create function given replaces the type's earlier one; the description of a found
    /// type stays. Failed precondition "pType->classType() == eComplex" for a simple type.
    TREtypeComplex& getComplexType(const char* name, CreateFunction create, const char* description);
    /// The simple type of that base type, made and entered on the first request.
    TREtypeSimple& getSimpleType(TREvariantTypeEnum::EBaseType baseType);
    /// The complex types made by getComplexType, in order.
    uint32_t countOfComplexType();
    TREtypeComplex& complexType(uint32_t index);
    /// The "Name" and "Prefix" members, "" when empty.
    const char* name();
    const char* prefix();
    /// Enters every type of the "Type" list by name (a name taken keeps its type).
    void onInitialized() override;

    // The record pattern of "Namespace".
    static const char* typeName();
    /// The registered "Namespace" type. Failed preconditions "pReturnType != 0" and
    /// "pReturnType->classType() == eComplex".
    static TREtypeComplex& type();
    static TREcppClass* __createCppClass();
    static void sInitializeType();
    TREcppClass* handle() override;
    TREtypeComplex* initializeType(TREtypeComplex* pDerivedType) override;
    uint16_t initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType) override;
    uint16_t _initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType, uint16_t first);

private:
    friend class TREtype;
    friend class TREtypeComplex;

    /// Enters the type under its name unless the name is taken.
    void addType(TREtype& type);
    /// The meta types that describe members, functions and parameters.
    TREtypeComplex& complexTypeMemberType();
    TREtypeComplex& complexTypeFunctionType();
    TREtypeComplex& complexTypeParameterType();
    /// Builds the meta types and binds the namespace to its record.
    void bootstrap();

    struct Members;
    std::unique_ptr<Members> pMember;
};
