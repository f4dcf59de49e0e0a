// TREinstanceVector.cpp - a node of an instance tree that holds a sequence of child instances.
#include "TREinstanceVector.h"

TREinstanceVector::TREinstanceVector() = default;

TREinstanceVector::~TREinstanceVector() = default;

void TREinstanceVector::copy(const TREinstance&) {}

bool TREinstanceVector::isEqual(const TREinstance& other) const {
    return dynamic_cast<const TREinstanceVector*>(&other) != nullptr;
}
