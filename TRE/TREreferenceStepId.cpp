// TREreferenceStepId.cpp - the step to a record by type name and identity.
#include "TREreferenceStepId.h"
#include "TREinstanceSimple.h"

TRE_RECORD_DEFINE(TREreferenceStepId, "ReferenceStepId", false, TREreferenceStepId_FIELDS)

void TREreferenceStepId::setObjectId(unsigned int objectId) { pMember->ObjectId = objectId; }

TREinstanceSimple& TREreferenceStepId::objectIdInstance() {
    pMember->ObjectId.value();
    return *static_cast<TREinstanceSimple*>(pMember->ObjectId.instance());
}
