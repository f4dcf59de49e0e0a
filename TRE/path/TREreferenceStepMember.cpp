// TREreferenceStepMember.cpp - the step to a member by name.
#include "TREreferenceStepMember.h"
#include "COLerror.h"
#include "TREinstanceComplex.h"

TRE_RECORD_DEFINE(TREreferenceStepMember, "ReferenceStepMember", false, TREreferenceStepMember_FIELDS)

void TREreferenceStepMember::setName(const COLstring& text) { pMember->Name = text; }

TREinstance* TREreferenceStepMember::bind(TREinstance& instance) {
    if (instance.classType() != eComplex) {
        throw COLerror("Cannot bind to member " + name() + " on non-complex object.", __LINE__, __FILE__,
                       COL_ERROR_RESOURCE);
    }
    auto& record = static_cast<TREinstanceComplex&>(instance);
    const COLstring& memberName = name();
    if (!record.hasMember(memberName)) {
        return nullptr;
    }
    return &record.member(memberName);
}

COLstring TREreferenceStepMember::toXPath() const { return name(); }
