// TREreferenceIdRemapVisitor.cpp - points the Id steps of a tree at merged object ids.
#include "TREreferenceIdRemapVisitor.h"

#include "COLerror.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREmergedIdMap.h"
#include "TREreferenceStepId.h"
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
            remapStep(record);
        }
    }
    return true;
}

void TREreferenceIdRemapVisitor::remapStep(TREinstanceComplex& record) {
    TREreferenceStepId step;
    step.initialize(record);
    TRErootInstance* pRoot = record.root();
    if (!pRoot) {
        remapCurrent(step);
        return;
    }
    // Every version, also for a type name and id shared by all of them: a write under several
    // versions changes the current version only. A record with a type per version is already
    // in the version to change.
    const bool perVersionType = record.countOfType() != 0;
    const uint16_t first = perVersionType ? pRoot->version() : 0;
    const uint16_t end = perVersionType ? first + 1 : pRoot->countOfVersion();
    bool changed = false;
    {
        CurrentVersionKeeper keeper(*pRoot);
        for (uint16_t v = first; v < end; ++v) {
            pRoot->setVersion(v);
            changed = remapCurrent(step) || changed;
        }
    }
    if (changed) {
        step.objectIdInstance().versionCompact();
    }
}

bool TREreferenceIdRemapVisitor::remapCurrent(TREreferenceStepId& step) {
    const TREmergedIdMap* pMap = Root.mergedIdMap(step.objectTypeName().c_str());
    if (!pMap) {
        return false;
    }
    const unsigned int id = step.objectId();
    const uint32_t remapped = pMap->remap(id);
    if (remapped == id) {
        return false;
    }
    step.setObjectId(remapped);
    return true;
}
