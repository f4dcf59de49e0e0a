// TREreferenceStepMember.cpp - the step to a member by name.
#include "TREreferenceStepMember.h"
#include "COLerror.h"
#include "TREinstanceComplex.h"
#include "TREtypeComplex.h"

TRE_RECORD_DEFINE(TREreferenceStepMember, "ReferenceStepMember", false, TREreferenceStepMember_FIELDS)

void TREreferenceStepMember::setName(const COLstring& text) { pMember->Name = text; }

TREinstance* TREreferenceStepMember::bind(TREinstance& instance) {
    if (instance.classType() != eComplex) {
        throw COLerror("Cannot bind to member " + name() + " on non-complex object.", __LINE__, __FILE__,
                       COL_ERROR_RESOURCE);
    }
    auto& record = static_cast<TREinstanceComplex&>(instance);
    // One look-up of the name: a page binds a step per table cell.
    const uint16_t index = record.type().memberIndex(name());
    if (index == 0xFFFF) {
        return nullptr;
    }
    return &record.member(index);
}

COLstring TREreferenceStepMember::toXPath() const { return name(); }
