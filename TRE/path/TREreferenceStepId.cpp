// TREreferenceStepId.cpp - the step to a record by type name and identity.
#include "TREreferenceStepId.h"
#include "COLerror.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TRErootInstance.h"

// Finds a record anywhere in a tree by type name and identity: the given instance only serves to
// reach the root, whose registry does the look-up.
TRE_RECORD_DEFINE(TREreferenceStepId, "ReferenceStepId", false, TREreferenceStepId_FIELDS)

void TREreferenceStepId::setObjectId(unsigned int objectId) { pMember->ObjectId = objectId; }

void TREreferenceStepId::setObjectTypeName(const COLstring& name) { pMember->TypeName = name; }

TREinstanceSimple& TREreferenceStepId::objectIdInstance() const {
    // Called for its check alone, the value being dropped: it must pass before the member's
    // instance is cast and dereferenced.
    pMember->ObjectId.value();
    return *static_cast<TREinstanceSimple*>(pMember->ObjectId.instance());
}

TREinstance* TREreferenceStepId::bind(TREinstance& instance) {
    COL_PRECONDITION_TEXT(instance.classType() == eComplex, "Instance.classType() == eComplex");
    COL_PRECONDITION_TEXT(instance.root() != nullptr, "((TREinstanceComplex&)Instance).root() != 0");
    const unsigned int id = objectId();
    return instance.root()->instanceGlobal(objectTypeName().c_str(), id);
}

COLstring TREreferenceStepId::toXPath() const {
    // Prints the identity through its instance's variant, so it appears as the variant writes it
    // rather than as the converted unsigned int.
    return "ID:" + objectTypeName() + "." + objectIdInstance().value().toString();
}
