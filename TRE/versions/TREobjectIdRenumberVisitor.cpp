// TREobjectIdRenumberVisitor.cpp - gives every record of a tree a fresh object id.
#include "TREobjectIdRenumberVisitor.h"

#include "COLerror.h"
#include "TREinstanceComplex.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"

// Draws a fresh id for each record that has one, from the record's own root, and reports the old
// and new id to the root given at construction, which may be a different one. Id 0 means no id.
bool TREobjectIdRenumberVisitor::onComplexBegin(TREinstance& instance, TREinstanceIterationParameters&) {
    TREinstanceComplex& record = static_cast<TREinstanceComplex&>(instance);
    const uint32_t oldId = record.objectId();
    if (oldId == 0) {
        return true;
    }
    TRErootInstance* pRoot = record.root();
    COL_PRECONDITION_TEXT(pRoot != 0, "Instance.root() != 0");
    const char* typeName = record.type().name();
    const uint32_t newId = pRoot->nextObjectId(typeName);
    // Must use the id read before setObjectId overwrites it.
    Root.mergedInstance(typeName, oldId, newId);
    record.setObjectId(newId);
    return true;
}
