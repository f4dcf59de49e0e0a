// TREeventsInstanceVector.h - the listener interface of vector events.
//
// A vector (TREinstanceVector) tells its vector listeners, in the order of registration, how its
// storage changes; every index is a storage index. Slots move when the storage shifts or grows,
// and a simple child is then a different object: onVectorResetCache says from which storage
// index on a listener that keeps one pointer per child must take them again. A vector listener
// also receives the five instance events of the vector. Every handler does nothing unless
// overridden.
#pragma once

#include "TREeventsInstance.h"

#include <cstdint>

class TREeventsInstanceVector : public TREeventsInstance {
public:
    ~TREeventsInstanceVector() override;

    /// A child was created in the slot at that storage index.
    virtual void onVectorChildNew(TREinstance& child, uint32_t index);
    /// The child at that storage index is about to be removed.
    virtual void onVectorChildBeforeRemove(uint32_t index);
    /// The storage went from oldSize to newSize children.
    virtual void onVectorResize(uint32_t oldSize, uint32_t newSize);
    /// The vector was emptied.
    virtual void onVectorClear();
    /// Every child from that storage index on may be another object now.
    virtual void onVectorResetCache(uint32_t fromIndex);

protected:
    TREeventsInstanceVector() = default;
    TREeventsInstanceVector(const TREeventsInstanceVector&) = default;
    TREeventsInstanceVector& operator=(const TREeventsInstanceVector&) = default;
};
