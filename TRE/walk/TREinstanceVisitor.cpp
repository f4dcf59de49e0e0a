// TREinstanceVisitor.cpp - what a depth-first walk of an instance tree does at each instance.
#include "TREinstanceVisitor.h"

#include "TREinstance.h"

// Supplies the neutral visitor: the five specific callbacks return true and touch nothing, so a
// derived class overrides just the ones it needs. onBegin and onEnd read the instance's class type
// and forward to the matching virtual callback, so an override is reached through them as well.
TREinstanceVisitor::~TREinstanceVisitor() = default;

bool TREinstanceVisitor::onBegin(TREinstance& instance, TREinstanceIterationParameters& parameters) {
    switch (instance.classType()) {
    case eSimple:
        return onSimple(instance, parameters);
    case eComplex:
        return onComplexBegin(instance, parameters);
    // Any class type other than eSimple and eComplex lands here, so a further one would be visited
    // as a vector, both here and in onEnd.
    default:
        return onVectorBegin(instance, parameters);
    }
}

bool TREinstanceVisitor::onEnd(TREinstance& instance, TREinstanceIterationParameters& parameters) {
    switch (instance.classType()) {
    case eSimple:
        return true;
    case eComplex:
        return onComplexEnd(instance, parameters);
    default:
        return onVectorEnd(instance, parameters);
    }
}

bool TREinstanceVisitor::onSimple(TREinstance&, TREinstanceIterationParameters&) { return true; }

bool TREinstanceVisitor::onComplexBegin(TREinstance&, TREinstanceIterationParameters&) { return true; }

bool TREinstanceVisitor::onComplexEnd(TREinstance&, TREinstanceIterationParameters&) { return true; }

bool TREinstanceVisitor::onVectorBegin(TREinstance&, TREinstanceIterationParameters&) { return true; }

bool TREinstanceVisitor::onVectorEnd(TREinstance&, TREinstanceIterationParameters&) { return true; }
