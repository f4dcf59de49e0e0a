// TREXMLemptyVisitor.cpp - looks for anything in a subtree that the XML form would write.
#include "TREXMLemptyVisitor.h"

#include "TREXMLsource.h"
#include "TREinstanceIteration.h"
#include "TREinstanceIterationParameters.h"
#include "TREinstanceSimple.h"

// The test is on the held value's base type, not its content, so a value holding 0 counts as
// found.
bool TREXMLemptyVisitor::onSimple(TREinstance& instance, TREinstanceIterationParameters& parameters) {
    if (static_cast<TREinstanceSimple&>(instance).value().baseType() != TREvariantTypeEnum::eNull) {
        return foundAt(instance, parameters);
    }
    return true;
}

bool TREXMLemptyVisitor::onComplexBegin(TREinstance& instance, TREinstanceIterationParameters& parameters) {
    // Types are compared by address. Without a declared type there is nothing to differ from, and
    // the walk goes on.
    const TREtype* pDeclared = TREXMLsource::declaredType(instance, parameters);
    if (pDeclared != nullptr && pDeclared != &instance.getType()) {
        return foundAt(instance, parameters);
    }
    return true;
}

bool TREXMLemptyVisitor::foundAt(TREinstance& instance, TREinstanceIterationParameters& parameters) {
    // Set together with pFound, so found() is null exactly while isEmpty() is true.
    Empty = false;
    pFound = &instance;
    parameters.iteration->stop();
    return false;
}
