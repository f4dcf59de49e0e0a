// TREinstanceComplexStrategy.cpp - the type and member behaviour of a record that depends on its form.
#include "TREinstanceComplexStrategy.h"

TREinstanceComplexStrategy::~TREinstanceComplexStrategy() = default;

void TREinstanceComplexStrategy::versionAdd(TREinstanceComplex&, uint16_t) const {}

void TREinstanceComplexStrategy::versionDelete(TREinstanceComplex&, uint16_t) const {}
