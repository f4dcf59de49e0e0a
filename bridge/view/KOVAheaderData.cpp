// KOVAheaderData.cpp - the description of a page header, for page templates and data files.
#include "KOVAheaderData.h"

// Implements a record of five header fields by hand, without the record macros. Declaring the type
// and binding an object both pass through _initializeMembers, whose walk fixes the names and order
// of the fields. The getters read through the bound fields, so an object must be bound before they
// are called.
KOVAheaderData::KOVAheaderData() = default;

// The fields are left out of the initialiser list on purpose of the unbound state: they are
// default-constructed, not copied from other.
KOVAheaderData::KOVAheaderData(const KOVAheaderData& other) : TREcppClass(other) {}

KOVAheaderData& KOVAheaderData::operator=(const KOVAheaderData& other) {
    copy(other);
    return *this;
}

KOVAheaderData::~KOVAheaderData() = default;

const char* KOVAheaderData::typeName() { return "KOVAheaderData"; }

TREcppClass* KOVAheaderData::__createCppClass() { return new KOVAheaderData; }

// The temporary serves only to reach the virtual initializeType; the null argument says that no
// derived type is being declared.
void KOVAheaderData::sInitializeType() { KOVAheaderData().initializeType(nullptr); }

TREtypeComplex& KOVAheaderData::type() {
    // Each thread keeps its own cache, so filling it needs no lock between threads.
    static thread_local TREtypeCache Cache;
    return registeredType(typeName(), Cache);
}

TREcppClass* KOVAheaderData::handle() { return this; }

TREtypeComplex* KOVAheaderData::initializeType(TREtypeComplex* pDerivedType) {
    return declareType(typeName(), &__createCppClass, pDerivedType);
}

uint16_t KOVAheaderData::initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType) {
    return _initializeMembers(pInstance, pType, 0);
}

uint16_t KOVAheaderData::_initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType,
                                            uint16_t first) {
    // Starts at first, so the fields can follow members placed before them; initializeMembers
    // passes 0. The order of the calls below decides which child each field is bound to, so a new
    // field must be given its place here.
    TREcppMemberWalk walk(pInstance, pType, first);
    walk(Titles, "Titles");
    walk(Links, "Links");
    walk(LogOutAddress, "LogOutAddress");
    walk(LoginRequired, "LoginRequired");
    walk(IsUserMode, "IsUserMode");
    return walk.position();
}

TREcppMemberVector<COLstring>& KOVAheaderData::titles() const {
    return TREcppField<TREcppMemberVector<COLstring>>::get(Titles);
}

TREcppMemberVector<COLstring>& KOVAheaderData::links() const {
    return TREcppField<TREcppMemberVector<COLstring>>::get(Links);
}

const COLstring& KOVAheaderData::logOutAddress() const { return TREcppField<COLstring>::get(LogOutAddress); }

bool KOVAheaderData::loginRequired() const { return TREcppField<bool>::get(LoginRequired); }

bool KOVAheaderData::isUserMode() const { return TREcppField<bool>::get(IsUserMode); }
