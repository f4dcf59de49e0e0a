// TREobjectIdRenumberVisitor.h - gives every record of a tree a fresh object id.
//
// Walked over a tree (TREinstanceIteration), each record with an id takes the next id of its
// type's name from its own root, and the receiving root's merged ids learn that the old id now
// means the new one. Records without id are left alone.
//
//   TREobjectIdRenumberVisitor renumber(root);
//   TREinstanceIteration().start(other.instance(), renumber);
#pragma once

#include "TREinstanceVisitor.h"

class TRErootInstance;

class TREobjectIdRenumberVisitor : public TREinstanceVisitor {
public:
    /// Records the old and new ids in that root's merged ids.
    explicit TREobjectIdRenumberVisitor(TRErootInstance& mergedIdsOwner) : Root(mergedIdsOwner) {}

    /// Renumbers the record; true. Failed precondition "Instance.root() != 0" for a record
    /// with an id and no root.
    bool onComplexBegin(TREinstance& instance, TREinstanceIterationParameters& parameters) override;

private:
    TRErootInstance& Root;
};
