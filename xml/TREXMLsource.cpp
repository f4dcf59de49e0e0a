// TREXMLsource.cpp - writes an instance tree in its XML form: the byte source of a record file.
#include "TREXMLsource.h"

#include "TREXMLemptyVisitor.h"
#include "TREXMLwriteVisitor.h"
#include "TREinstanceComplex.h"
#include "TREinstanceIteration.h"
#include "TREinstanceIterationParameters.h"
#include "TREinstanceVector.h"
#include "TREtypeComplexMember.h"

TREXMLsource::TREXMLsource(TREinstance& instance, COLsink* sink) : COLsource(sink), Instance(instance) {}

TREXMLsource::~TREXMLsource() = default;

void TREXMLsource::writeChunk(uint32_t) {
    TREinstanceIteration walk;
    iterate(walk, false);
    setEndOfSource(true);
}

void TREXMLsource::resetSourcePosition() {}

void TREXMLsource::iterate(TREinstanceIteration& walk, bool flag) {
    TREXMLwriteVisitor writer(*this, next(), flag);
    walk.start(Instance, writer);
}

bool TREXMLsource::isEmpty(bool, TREinstanceIteration& walk, TREinstance& instance,
                           TREinstanceIterationParameters& parameters) {
    TREXMLemptyVisitor probe;
    walk.iterate(instance, probe, parameters);
    walk.setStop(false);
    pFound = probe.found();
    return probe.isEmpty();
}

const TREtype* TREXMLsource::declaredType(TREinstance& instance,
                                          const TREinstanceIterationParameters& parameters) {
    TREinstance* pParent = instance.parent();
    if (pParent == nullptr) {
        return nullptr;
    }
    if (pParent->classType() == eVector) {
        return &static_cast<TREinstanceVector*>(pParent)->type();
    }
    TREtypeComplex& type = static_cast<TREinstanceComplex*>(pParent)->type();
    // The walk gives the member's index; a record with a type per version numbers members per
    // type, so there the name says which member of the current type it is.
    const bool byIndex = static_cast<TREinstanceComplex*>(pParent)->countOfType() == 0 &&
                         parameters.index >= 0 && parameters.index < type.countOfMember();
    TREtypeComplexMember* pMember = byIndex           ? &type.member(static_cast<uint16_t>(parameters.index))
                                    : parameters.name ? type.getMember(parameters.name)
                                                      : nullptr;
    return pMember ? &pMember->type() : nullptr;
}
