// TREinstanceSlots.cpp - the child slots of a record or vector, in one array.
#include "TREinstanceSlots.h"

// Moves children between the slots of one array; shifting and reordering both go through itemCopy,
// which puts the destination under the owner again.
TREinstanceSlots::TREinstanceSlots(TREinstance& owner) : Owner(owner) {}

void TREinstanceSlots::itemCopy(TREinstanceSimple& destination, TREinstanceSimple& source) {
    destination.attachImpl(&source);
    destination.takeLocks(source);
    destination.fixup(Owner.root(), &Owner);
}

void TREinstanceSlots::reorder(const std::vector<uint32_t>& order) {
    // A second array is needed because overwriting slot 0 directly could destroy a child that a
    // later slot takes.
    std::vector<TREinstanceSimple> moved(order.size());
    for (uint32_t i = 0; i < order.size(); ++i) {
        itemCopy(moved[i], (*this)[order[i]]);
    }
    for (uint32_t i = 0; i < order.size(); ++i) {
        itemCopy((*this)[i], moved[i]);
    }
}
