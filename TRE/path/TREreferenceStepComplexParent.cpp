// TREreferenceStepComplexParent.cpp - the step to the enclosing record.
#include "TREreferenceStepComplexParent.h"
#include "TREinstance.h"

// Climbs from an instance to its nearest ancestor that is not a vector.
TRE_RECORD_DEFINE(TREreferenceStepComplexParent, "TREreferenceStepComplexParent", false,
                  TREreferenceStepComplexParent_FIELDS)

TREinstance* TREreferenceStepComplexParent::bind(TREinstance& instance) {
    TREinstance* pParent = instance.parent();
    // Vectors directly inside vectors are passed too; the null test ends the climb at the top.
    while (pParent && pParent->classType() == eVector) {
        pParent = pParent->parent();
    }
    return pParent;
}

COLstring TREreferenceStepComplexParent::toXPath() const { return ".."; }
