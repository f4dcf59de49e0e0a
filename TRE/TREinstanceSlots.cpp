// TREinstanceSlots.cpp - the child slots of a record or vector, in one array.
#include "TREinstanceSlots.h"

TREinstanceSlots::TREinstanceSlots(TREinstance& owner) : Owner(owner) {}

void TREinstanceSlots::itemCopy(TREinstanceSimple& destination, TREinstanceSimple& source) {
    destination.attachImpl(&source);
    destination.takeLocks(source);
    destination.fixup(Owner.root(), &Owner);
}
