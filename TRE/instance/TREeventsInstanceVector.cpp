// TREeventsInstanceVector.cpp - the listener interface of vector events.
#include "TREeventsInstanceVector.h"

// A handler declared in this interface needs a body here even when empty, or linking fails; the
// instance events keep the bodies inherited from TREeventsInstance.
TREeventsInstanceVector::~TREeventsInstanceVector() = default;

void TREeventsInstanceVector::onVectorChildNew(TREinstance&, uint32_t) {}

void TREeventsInstanceVector::onVectorChildBeforeRemove(uint32_t) {}

void TREeventsInstanceVector::onVectorResize(uint32_t, uint32_t) {}

void TREeventsInstanceVector::onVectorClear() {}

void TREeventsInstanceVector::onVectorResetCache(uint32_t) {}
