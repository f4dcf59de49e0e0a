// TREinstanceSlots.h - the child slots of a record or vector, in one array.
//
// Each slot is a simple instance (TREinstanceSimple) that holds a simple child itself or a
// nested record or vector by pointer. When the array shifts its slots (insert, remove) or moves
// them into a larger allocation, a slot moves with its child: the destination takes the data
// over (attachImpl: a held record or vector moves by pointer, keeping its identity, member
// field and listeners), keeps the source's locks and is put under the owner again (fixup). A
// simple child is then a different object, so whoever keeps pointers to children binds again.
// Slots that fall free (remove, resize down) are reset to empty slots, releasing what they held.
#pragma once

#include "COLrefVect.h"
#include "TREinstanceSimple.h"

#include <vector>

class TREinstanceSlots : public COLrefVect<TREinstanceSimple> {
public:
    /// No slots; the owner is the parent of every child.
    explicit TREinstanceSlots(TREinstance& owner);
    TREinstanceSlots(const TREinstanceSlots&) = delete;
    TREinstanceSlots& operator=(const TREinstanceSlots&) = delete;

    /// Puts the slots into a new order: slot i takes the data of the slot at order[i]. The
    /// order must name every slot once. The slots move as they do when the array shifts.
    void reorder(const std::vector<uint32_t>& order);

protected:
    void itemCopy(TREinstanceSimple& destination, TREinstanceSimple& source) override;

private:
    TREinstance& Owner;
};
