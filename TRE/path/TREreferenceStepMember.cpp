// TREreferenceStepMember.cpp - the step to a member by name.
#include "TREreferenceStepMember.h"
#include "COLerror.h"
#include "TREinstanceComplex.h"
#include "TREtypeComplex.h"

// Leads from a record to one of its members by name, remembering the index found last so that
// binding rows of one type repeats no search by name.
TRE_RECORD_DEFINE(TREreferenceStepMember, "ReferenceStepMember", false, TREreferenceStepMember_FIELDS)

void TREreferenceStepMember::setName(const COLstring& text) { pMember->Name = text; }

TREinstance* TREreferenceStepMember::bind(TREinstance& instance) {
    if (instance.classType() != eComplex) {
        throw COLerror("Cannot bind to member " + name() + " on non-complex object.", __LINE__, __FILE__,
                       COL_ERROR_RESOURCE);
    }
    auto& record = static_cast<TREinstanceComplex&>(instance);
    const TREtypeComplex& type = record.type();
    const COLstring& wanted = name();
    const uint64_t revision = TREtypeComplex::layoutRevision();
    // Any difference makes the remembered index stale: another type or a changed layout may have
    // the name elsewhere. For 50 rows of one type, memberIndex runs once.
    if (Last.pType != &type || Last.Revision != revision || Last.Name.compare(wanted) != 0) {
        Last = LookUp{&type, revision, wanted, type.memberIndex(wanted)};
    }
    // An absent name is remembered as well, so repeated misses are not searched again.
    if (Last.Index == 0xFFFF) {
        return nullptr;
    }
    return &record.member(Last.Index);
}

COLstring TREreferenceStepMember::toXPath() const { return name(); }
