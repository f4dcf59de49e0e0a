// TREinstanceIteration.cpp - walks an instance tree depth first, in member and element order.
#include "TREinstanceIteration.h"

#include "TREinstanceComplex.h"
#include "TREinstanceIterationParameters.h"
#include "TREinstanceVector.h"
#include "TREinstanceVisitor.h"
#include "TREtypeComplexMember.h"

// Walks an instance tree depth first and reports each instance to a visitor. start makes fresh
// parameters and calls iterate, which runs the callbacks and sends records to iterateMembers and
// vectors to iterateElements; these call iterate again with new parameters for each child. As
// iterate is virtual, an override also sees the nested calls. All levels share the Stopped flag,
// so setting it in a callback ends the walk at each depth.
TREinstanceIteration::~TREinstanceIteration() = default;

bool TREinstanceIteration::start(TREinstance& instance, TREinstanceVisitor& visitor) {
    TREinstanceIterationParameters parameters;
    return iterate(instance, visitor, parameters);
}

bool TREinstanceIteration::iterate(TREinstance& instance, TREinstanceVisitor& visitor,
                                   TREinstanceIterationParameters& parameters) {
    // The loop over a type's own members does not test the flag itself, so it relies on this check
    // to skip the rest after a stop.
    if (Stopped) {
        return false;
    }
    // Set here as well, so that a callback can reach stop() when the caller made the parameters.
    parameters.iteration = this;
    switch (instance.classType()) {
    case eSimple:
        return visitor.onSimple(instance, parameters);
    case eComplex:
        if (!visitor.onComplexBegin(instance, parameters)) {
            return false;
        }
        iterateMembers(static_cast<TREinstanceComplex&>(instance), visitor);
        return visitor.onComplexEnd(instance, parameters);
    // Whatever is neither a value nor a record is cast to a vector, so a further class would need
    // its own case.
    default:
        if (!visitor.onVectorBegin(instance, parameters)) {
            return false;
        }
        iterateElements(static_cast<TREinstanceVector&>(instance), visitor, parameters.name);
        return visitor.onVectorEnd(instance, parameters);
    }
}

void TREinstanceIteration::iterateMembers(TREinstanceComplex& record, TREinstanceVisitor& visitor) {
    const uint16_t countOfType = record.countOfType();
    if (countOfType == 0) {
        if (!record.hasType()) {
            return; // nothing names its slots: a new root's empty record
        }
        const TREtypeComplex& type = record.type();
        const uint32_t count = record.countOfMember();
        for (uint32_t i = 0; i < count && !Stopped; ++i) {
            const auto index = static_cast<uint16_t>(i);
            TREinstanceIterationParameters child(index, type.member(index).name().c_str(), this);
            iterate(record.member(index), visitor, child);
        }
        return;
    }
    // A record with a type per version: each type's own members, numbered after its base's.
    for (uint16_t t = 0; t < countOfType && !Stopped; ++t) {
        const TREtypeComplex& type = record.type(t);
        const uint16_t base = type.countOfBaseMember();
        for (uint16_t m = 0; m < type.countOfOwnMember(); ++m) {
            // With 3 base members, own members 0 and 1 are reported as 3 and 4. The name is looked
            // up by that full index, but defaultMember takes the type and the own number.
            const auto index = static_cast<uint16_t>(base + m);
            TREinstanceIterationParameters child(index, type.member(index).name().c_str(), this);
            iterate(record.defaultMember(t, m), visitor, child);
        }
    }
}

void TREinstanceIteration::iterateElements(TREinstanceVector& vector, TREinstanceVisitor& visitor,
                                           const char* name) {
    // Goes over the storage, not the current version's list, so children that version does not see
    // are visited too, and the index reported is the storage index. The count is read once:
    // elements a callback appends are not walked.
    const uint32_t count = vector.defaultSize();
    for (uint32_t i = 0; i < count && !Stopped; ++i) {
        TREinstanceIterationParameters child(static_cast<int32_t>(i), name, this);
        iterate(vector.defaultChild(i), visitor, child);
    }
}
