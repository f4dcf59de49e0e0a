// TREeventsInstance.cpp - the listener interface of instance events.
#include "TREeventsInstance.h"

// Empty bodies rather than pure virtuals let a listener override just the events it needs, while
// TREinstance calls any handler without checking.
TREeventsInstance::~TREeventsInstance() = default;

void TREeventsInstance::onInstanceUpdate(TREinstance*) {}

void TREeventsInstance::onInstanceDelete(TREinstance*) {}

void TREeventsInstance::onInstanceDisconnect(TREinstance*) {}

void TREeventsInstance::onInstanceUninitialize(TREinstance*) {}

void TREeventsInstance::onInstanceInitialize(TREinstance*) {}
