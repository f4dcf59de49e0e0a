// KOVAheaderData.h - the description of a page header, for page templates and data files.
//
// Titles and Links are lists of texts, LogOutAddress a text, LoginRequired and IsUserMode flags;
// a new record holds empty lists, an empty text and false. The service itself neither reads
// nor fills it: what a page makes of it is the page's business.
//
// Unlike the other records, this one keeps its member fields in the object itself rather than
// behind a pointer; otherwise it follows the record pattern of TREcppRecord.h.
#pragma once

#include "TREcppRecord.h"

class KOVAheaderData : public TREcppClass {
public:
    /// Unbound, every field detached.
    KOVAheaderData();
    /// A new object starts unbound, whatever the other is bound to.
    KOVAheaderData(const KOVAheaderData& other);
    /// TREcppClass::copy.
    KOVAheaderData& operator=(const KOVAheaderData& other);
    ~KOVAheaderData() override;

    /// "KOVAheaderData".
    static const char* typeName();
    /// A new, unbound KOVAheaderData.
    static TREcppClass* __createCppClass();
    /// Declares the type with its five members through a temporary object.
    static void sInitializeType();
    /// The registered type. Failed precondition "pReturnType != 0" before it is registered.
    static TREtypeComplex& type();

    TREcppClass* handle() override;
    /// The type, registered with its five members when it has none yet; the derived type's base
    /// when one is given.
    TREtypeComplex* initializeType(TREtypeComplex* pDerivedType) override;
    uint16_t initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType) override;
    /// Declares the members on the type, or binds the fields to the record's children from
    /// first, in the order Titles, Links, LogOutAddress, LoginRequired, IsUserMode.
    uint16_t _initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType, uint16_t first);

    /// The getters refresh their field first. Failed precondition "pInstance != 0" while
    /// unbound.
    TREcppMemberVector<COLstring>& titles() const;
    TREcppMemberVector<COLstring>& links() const;
    const COLstring& logOutAddress() const;
    bool loginRequired() const;
    bool isUserMode() const;

private:
    // Getters refresh the fields' cached pointers, hence mutable.
    mutable TREcppMemberVector<COLstring> Titles;
    mutable TREcppMemberVector<COLstring> Links;
    mutable TREcppMember<COLstring> LogOutAddress;
    mutable TREcppMember<bool> LoginRequired;
    mutable TREcppMember<bool> IsUserMode;
};
