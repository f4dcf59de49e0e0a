// TREreferenceStepId.h - the step to a record by type name and identity.
//
// "TypeName" names the record type ("objectTypeName": the record pattern keeps "typeName" for
// the class's own type), "ObjectId" the record's identity. The step finds the record in the
// registry of the root instance of the tree it binds in; it prints as "ID:Client.5", which reads
// back as a member step of that name.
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
    /// Assigns "TypeName".
    void setObjectTypeName(const COLstring& name);
    /// The simple instance bound to "ObjectId", after the field's check.
    TREinstanceSimple& objectIdInstance() const;

    /// The record registered under "TypeName" (exactly) and "ObjectId" in the root instance of
    /// the given record's tree, or null. Failed preconditions "Instance.classType() == eComplex"
    /// and "((TREinstanceComplex&)Instance).root() != 0".
    TREinstance* bind(TREinstance& instance) override;
    /// "ID:", "TypeName", "." and "ObjectId" as the variant prints it.
    COLstring toXPath() const override;
};
