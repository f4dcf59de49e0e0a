// TREtype.cpp - the abstract base of every type of the object model.
#include "TREtype.h"

TREtype::~TREtype() = default;

bool TREtype::isCascadeLock() const { return false; }

TREtype* TREtype::getType_(const char*) { return nullptr; }
