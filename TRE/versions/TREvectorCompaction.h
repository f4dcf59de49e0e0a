// TREvectorCompaction.h - frees what the versions of a versioned vector no longer need.
//
// A versioned vector (TREvectorStrategyVersioned) frees nothing while its versions diverge.
// One compaction, made for one call on one vector:
//   compact()   1. drops every stored child that no version sees, and reduces a child that one
//                  version sees to that version;
//               2. merges a stored child into an earlier equal one (versionIsEqual) that no
//                  common version sees, so that one child serves both sets of versions; other
//                  children seen by some but not all versions compact themselves;
//               3. drops lists that no version uses and merges identical lists;
//               4. when one list is left, returns the vector to the unversioned form.
//   reduce(v)   keeps the children version v sees, each reduced to v, and returns the vector
//               to the unversioned form.
// Each stored child that goes raises onVectorChildBeforeRemove(k) and onVectorResetCache(k),
// with k its storage index at that moment. On the return to the unversioned form the storage
// takes the order of the remaining list (onVectorResetCache(0) when a child moves), so that
// positions keep their children. An error of a child or a listener stops the call half done:
// what was removed stays removed.
#pragma once

#include "COLrefVect.h"

#include <cstdint>

class TREinstanceVector;

class TREvectorCompaction {
public:
    /// Works on that vector, which must be versioned.
    explicit TREvectorCompaction(TREinstanceVector& vector);
    TREvectorCompaction(const TREvectorCompaction&) = delete;
    TREvectorCompaction& operator=(const TREvectorCompaction&) = delete;

    void compact();
    void reduce(uint16_t version);

private:
    /// Step 1: the usage table, unused children removed, single-version children reduced.
    void dropUnusedChildren();
    /// Step 2: equal children seen by disjoint versions merged.
    void mergeEqualChildren();
    /// Step 3: unused and duplicate lists removed.
    void mergeLists();
    /// The first partner of child k below it, or k when there is none.
    uint32_t findPartner(uint32_t k) const;
    /// Removes stored child k with its events; the lists are left alone.
    void dropStoredChild(uint32_t k);
    /// Removes stored child k with its events; every list entry above k moves down and an
    /// entry equal to k becomes replacement.
    void removeChild(uint32_t k, uint16_t replacement);

    TREinstanceVector& Vector;
    /// Per stored child, per version: whether the version sees the child. An empty entry
    /// stands for a child every version sees.
    COLrefVect<COLrefVect<bool>> Usage;
};
