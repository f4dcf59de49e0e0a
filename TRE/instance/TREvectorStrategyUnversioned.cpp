// TREvectorStrategyUnversioned.cpp - the form of a vector whose storage is what every version sees.
#include "TREvectorStrategyUnversioned.h"

#include "COLerror.h"
#include "TREinstanceVector.h"
#include "TREvectorStrategyVersioned.h"

#include <algorithm>

// Implements the vector operations for the form in which a position is directly a slot index.
// Single removals announce the child before its slot goes, while insert announces it once it is
// made; both then reset the vector's cache from the first position affected. versionAppend and
// merge call beforeWrite first and pass the work to the versioned strategy if the vector is
// versioned afterwards.
const TREvectorStrategyUnversioned& TREvectorStrategyUnversioned::instance() {
    // Never destroyed: vectors that die at exit still reach it.
    static const TREvectorStrategyUnversioned* const pInstance = new TREvectorStrategyUnversioned;
    return *pInstance;
}

TREinstance& TREvectorStrategyUnversioned::push_back(TREinstanceVector& vector) const {
    return vector.appendChild(vector.type());
}

const TREinstance& TREvectorStrategyUnversioned::child(const TREinstanceVector& vector,
                                                       uint32_t position) const {
    return vector.defaultChild(position);
}

TREinstance& TREvectorStrategyUnversioned::child(TREinstanceVector& vector, uint32_t position) const {
    return vector.defaultChild(position);
}

TREinstance& TREvectorStrategyUnversioned::insert(TREinstanceVector& vector, uint32_t position) const {
    TREinstanceSlots& slots = vector.Slots;
    COL_PRECONDITION_TEXT(position <= slots.size(), "Index <= m_Size");
    TREtype& elementType = vector.type();
    // Read before the insertion, because a changed capacity is the sign that the slots were
    // reallocated.
    const uint32_t oldCapacity = slots.capacity();
    // The simple instance only opens the slot; makeChild then builds the child of the element type
    // in it.
    slots.insert(TREinstanceSimple(), position);
    TREinstance& child = vector.makeChild(slots[position], elementType);
    vector.doVectorChildNew(child, position);
    // With unchanged capacity only slots from the position on have shifted, so an insert at 2
    // resets from 2. After growth the reset starts at 0. A vector that had no capacity had no
    // earlier slots to reset.
    if (oldCapacity != 0) {
        vector.doVectorResetCache(slots.capacity() == oldCapacity ? position : 0);
    }
    return child;
}

uint32_t TREvectorStrategyUnversioned::defaultIndex(const TREinstanceVector&, uint32_t position) const {
    return position;
}

void TREvectorStrategyUnversioned::remove(TREinstanceVector& vector, uint32_t position) const {
    TREinstanceSlots& slots = vector.Slots;
    // Checked before the event: no listener hears of a child that is not there.
    COL_PRECONDITION_TEXT((position < slots.size()) && (slots.size() != 0),
                          "(Index < m_Size) && (m_Size != 0)");
    // The child must still be in its slot while the event runs. Removing position 1 of 4 then
    // moves 2 and 3 down to 1 and 2, hence the reset from 1.
    vector.doVectorChildBeforeRemove(position);
    slots.remove(position);
    vector.doVectorResetCache(position);
}

void TREvectorStrategyUnversioned::resize(TREinstanceVector& vector, uint32_t newSize) const {
    vector.defaultResize(newSize);
}

void TREvectorStrategyUnversioned::pop_back(TREinstanceVector& vector) const {
    TREinstanceSlots& slots = vector.Slots;
    // Also keeps the unsigned subtraction below from wrapping to 0xFFFFFFFF on an empty vector.
    COL_PRECONDITION_TEXT(slots.size() > 0, "m_Size > 0");
    const uint32_t last = slots.size() - 1;
    vector.doVectorChildBeforeRemove(last);
    slots.resize(last);
    vector.doVectorResetCache(last);
}

uint32_t TREvectorStrategyUnversioned::size(const TREinstanceVector& vector) const {
    return vector.Slots.size();
}

void TREvectorStrategyUnversioned::clear(TREinstanceVector& vector) const { vector.Slots.resize(0); }

uint16_t TREvectorStrategyUnversioned::countOfVector(const TREinstanceVector&) const { return 0; }

void TREvectorStrategyUnversioned::versionCompact(TREinstanceVector& vector) const {
    // Runs from the last slot to the first; testing i and using i - 1 lets the unsigned counter
    // stop at 0.
    for (uint32_t i = vector.Slots.size(); i > 0; --i) {
        vector.Slots[i - 1].versionCompact();
    }
}

void TREvectorStrategyUnversioned::versionDelete(TREinstanceVector&, uint16_t) const {}

void TREvectorStrategyUnversioned::versionAdd(TREinstanceVector&, uint16_t) const {}

void TREvectorStrategyUnversioned::versionReduce(TREinstanceVector& vector, uint16_t version) const {
    // Passed on, as a record reduces its members: a child must not stay versioned below a
    // vector that no longer is.
    for (uint32_t i = 0; i < vector.Slots.size(); ++i) {
        vector.Slots[i].versionReduce(version);
    }
}

void TREvectorStrategyUnversioned::versionAppend(TREinstanceVector& vector, TREinstanceVector& other,
                                                 uint16_t first) const {
    vector.beforeWrite(0xFFFF);
    // The form is tested again after beforeWrite, since this strategy no longer fits a vector that
    // has become versioned.
    if (vector.isVersioned()) {
        TREvectorStrategyVersioned::instance().versionAppend(vector, other, first);
        return;
    }
    // The smaller size keeps the index valid on both sides: with 3 slots here and 5 there, pairs 0
    // to 2 are appended.
    const uint32_t count = std::min(vector.Slots.size(), other.Slots.size());
    for (uint32_t i = 0; i < count; ++i) {
        vector.Slots[i].versionAppend(other.Slots[i], first);
    }
}

void TREvectorStrategyUnversioned::merge(TREinstanceVector& vector, TREinstanceVector& other,
                                         const COLrefVect<bool>& mask) const {
    vector.beforeWrite(0xFFFF);
    if (vector.isVersioned()) {
        TREvectorStrategyVersioned::instance().merge(vector, other, mask);
    }
}
