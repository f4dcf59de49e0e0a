// TREinstanceComplex.cpp - a record: a node of an instance tree with named member slots.
#include "TREinstanceComplex.h"

TREinstanceComplex::TREinstanceComplex() = default;

TREinstanceComplex::~TREinstanceComplex() = default;

void TREinstanceComplex::copy(const TREinstance&) {}

bool TREinstanceComplex::isEqual(const TREinstance& other) const {
    return dynamic_cast<const TREinstanceComplex*>(&other) != nullptr;
}
