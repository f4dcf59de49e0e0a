// ReferenceStepParent.cpp - the step up a number of parents.
#include "ReferenceStepParent.h"
#include "COLostream.h"
#include "TREinstance.h"

// Climbs the parent() links of an instance as often as the stored count says, and prints that
// count behind "..".
TRE_RECORD_DEFINE(ReferenceStepParent, "ReferenceStepParent", false, ReferenceStepParent_FIELDS)

TREinstance* ReferenceStepParent::bind(TREinstance& instance) {
    TREinstance* pCurrent = &instance;
    // The null test ends the climb early: with a count of 5 and only two ancestors, the third
    // parent() gives null and the loop stops.
    for (unsigned int count = 0; count < countOfStep() && pCurrent; ++count) {
        pCurrent = pCurrent->parent();
    }
    return pCurrent;
}

COLstring ReferenceStepParent::toXPath() const {
    COLstring text;
    COLostream stream(text);
    stream << ".." << static_cast<unsigned int>(countOfStep());
    return text;
}
