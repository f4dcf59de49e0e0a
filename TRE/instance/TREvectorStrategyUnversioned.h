// TREvectorStrategyUnversioned.h - the form of a vector whose storage is what every version sees.
//
// Position i is storage slot i. The version operations pass to the stored children; appending
// versions and merging first give the vector the chance to switch to the versioned form
// (beforeWrite(0xFFFF)) and go on in that form when it did. The storage grows by half when full; a child that
// moves with its slot is announced with onVectorResetCache (see TREinstanceVector). Slots that fall free are
// reset at once, releasing their children. Children are created with the vector's element
// type, which is asked before the storage changes ("pType != 0").
#pragma once

#include "TREvectorStrategy.h"

class TREvectorStrategyUnversioned : public TREvectorStrategy {
public:
    /// The one object, made on first use and never destroyed.
    static const TREvectorStrategyUnversioned& instance();

    TREinstance& push_back(TREinstanceVector& vector) const override;
    const TREinstance& child(const TREinstanceVector& vector, uint32_t position) const override;
    TREinstance& child(TREinstanceVector& vector, uint32_t position) const override;
    TREinstance& insert(TREinstanceVector& vector, uint32_t position) const override;
    /// The position itself.
    uint32_t defaultIndex(const TREinstanceVector& vector, uint32_t position) const override;
    void remove(TREinstanceVector& vector, uint32_t position) const override;
    /// defaultResize.
    void resize(TREinstanceVector& vector, uint32_t newSize) const override;
    void pop_back(TREinstanceVector& vector) const override;
    /// The number of stored children.
    uint32_t size(const TREinstanceVector& vector) const override;
    void clear(TREinstanceVector& vector) const override;
    /// 0: no lists.
    uint16_t countOfVector(const TREinstanceVector& vector) const override;
    void versionCompact(TREinstanceVector& vector) const override;
    /// Nothing more: the vector has told its children.
    void versionDelete(TREinstanceVector& vector, uint16_t version) const override;
    void versionAdd(TREinstanceVector& vector, uint16_t version) const override;
    /// Every stored child keeps only that version, as a record passes it to every member.
    void versionReduce(TREinstanceVector& vector, uint16_t version) const override;
    void versionAppend(TREinstanceVector& vector, TREinstanceVector& other, uint16_t first) const override;
    void merge(TREinstanceVector& vector, TREinstanceVector& other,
               const COLrefVect<bool>& mask) const override;

private:
    TREvectorStrategyUnversioned() = default;
};
