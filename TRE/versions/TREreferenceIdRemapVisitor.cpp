// TREreferenceIdRemapVisitor.cpp - points the Id steps of a tree at merged object ids.
#include "TREreferenceIdRemapVisitor.h"

#include "COLerror.h"
#include "TREcppMemberKind.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREmergedIdMap.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"

namespace {

/// Sets the root back to the version that was current when it leaves scope.
class CurrentVersionKeeper {
public:
    explicit CurrentVersionKeeper(TRErootInstance& root) : Root(root), Version(root.version()) {}
    CurrentVersionKeeper(const CurrentVersionKeeper&) = delete;
    CurrentVersionKeeper& operator=(const CurrentVersionKeeper&) = delete;
    ~CurrentVersionKeeper() { Root.setVersion(Version); }

private:
    TRErootInstance& Root;
    uint16_t Version;
};

/// A member of a step record, read and written in place: binding a step object to the record
/// would take the record from the object bound to it already, which its owner may still hold.
TREinstanceSimple& stepMember(TREinstanceComplex& record, const char* name) {
    return static_cast<TREinstanceSimple&>(record.member(COLstring(name)));
}

} // namespace

bool TREreferenceIdRemapVisitor::onComplexBegin(TREinstance& instance, TREinstanceIterationParameters&) {
    TREinstanceComplex& record = static_cast<TREinstanceComplex&>(instance);
    if (!record.hasType()) {
        return true;
    }
    if (!pStepType) {
        // Not registered yet: no record of the tree can be a step.
        pStepType = TREtype::getType_("ReferenceStepId");
        if (!pStepType) {
            return true;
        }
    }
    if (record.countOfType() == 0) {
        if (&record.type() == pStepType) {
            remapStep(record);
        }
        return true;
    }
    // A record with a type per version is a step only in the versions that give it the step type.
    TRErootInstance* pRoot = record.root();
    COL_PRECONDITION(pRoot != 0);
    CurrentVersionKeeper keeper(*pRoot);
    for (uint16_t v = 0; v < pRoot->countOfVersion(); ++v) {
        if (&record.type(record.typeIndexFromVersion(v)) == pStepType) {
            pRoot->setVersion(v);
            if (remapCurrent(record)) {
                stepMember(record, "ObjectId").versionCompact();
            }
        }
    }
    return true;
}

void TREreferenceIdRemapVisitor::remapStep(TREinstanceComplex& record) {
    TRErootInstance* pRoot = record.root();
    if (!pRoot) {
        remapCurrent(record);
        return;
    }
    // Every version, also for a type name and id shared by all of them: a write under several
    // versions changes the current version only.
    bool changed = false;
    {
        CurrentVersionKeeper keeper(*pRoot);
        for (uint16_t v = 0; v < pRoot->countOfVersion(); ++v) {
            pRoot->setVersion(v);
            changed = remapCurrent(record) || changed;
        }
    }
    if (changed) {
        stepMember(record, "ObjectId").versionCompact();
    }
}

bool TREreferenceIdRemapVisitor::remapCurrent(TREinstanceComplex& record) {
    const COLstring& typeName = TREcppMemberKind<COLstring>::valueIn(stepMember(record, "TypeName").value());
    const TREmergedIdMap* pMap = Root.mergedIdMap(typeName.c_str());
    if (!pMap) {
        return false;
    }
    TREinstanceSimple& objectId = stepMember(record, "ObjectId");
    const unsigned int id = TREcppMemberKind<unsigned int>::valueIn(objectId.value());
    const uint32_t remapped = pMap->remap(id);
    if (remapped == id) {
        return false;
    }
    objectId.beforeWrite();
    TREcppMemberKind<unsigned int>::valueIn(objectId.value()) = remapped;
    return true;
}
