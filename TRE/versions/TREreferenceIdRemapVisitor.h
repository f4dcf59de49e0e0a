// TREreferenceIdRemapVisitor.h - points the Id steps of a tree at merged object ids.
//
// Walked over a tree (TREinstanceIteration), each Id step record ("ReferenceStepId": a type
// name and an object id) whose type name has merged ids in the given root takes, in every
// version, the id its own one now means (TREmergedIdMap::remap). Other records are left alone.
// A root switched from version to version is set back to the version that was current, also
// when an error passes.
//
//   TREreferenceIdRemapVisitor remap(root);
//   TREinstanceIteration().start(root.instance(), remap);
#pragma once

#include "TREinstanceVisitor.h"

class TREinstanceComplex;
class TRErootInstance;
class TREtype;

class TREreferenceIdRemapVisitor : public TREinstanceVisitor {
public:
    /// Remaps through that root's merged ids.
    explicit TREreferenceIdRemapVisitor(TRErootInstance& mergedIdsOwner) : Root(mergedIdsOwner) {}

    /// Remaps the record when it is an Id step in any version; true.
    bool onComplexBegin(TREinstance& instance, TREinstanceIterationParameters& parameters) override;

private:
    /// The step's id in each version of the record's root, for a record whose one type is the
    /// Id step's.
    void remapStep(TREinstanceComplex& record);
    /// The step's id in the root's current version, through the merged ids of the type name it
    /// holds there; whether it changed.
    bool remapCurrent(TREinstanceComplex& record);

    TRErootInstance& Root;
    /// Looked up by name until it is registered.
    const TREtype* pStepType = nullptr;
};
