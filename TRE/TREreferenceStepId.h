// TREreferenceStepId.h - the step to a record by type name and identity.
//
// "TypeName" names the record type ("objectTypeName": the record pattern keeps "typeName" for
// the class's own type), "ObjectId" the record's identity.
#pragma once

#include "TREreferenceStep.h"

class TREinstanceSimple;

#define TREreferenceStepId_FIELDS(FIELD)                                                                     \
    FIELD(COLstring, TypeName, objectTypeName)                                                               \
    FIELD(unsigned int, ObjectId, objectId)

class TREreferenceStepId : public TREreferenceStep {
    TRE_RECORD(TREreferenceStepId, TREreferenceStep, TREreferenceStepId_FIELDS)
public:
    /// Assigns "ObjectId" through its bound instance.
    void setObjectId(unsigned int objectId);
    /// The simple instance bound to "ObjectId", after the field's check.
    TREinstanceSimple& objectIdInstance();
};
