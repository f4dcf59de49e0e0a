// TREtype.cpp - the abstract base of every type of the object model.
#include "TREtype.h"

#include "TREnamespace.h"

TREtype::~TREtype() = default;

bool TREtype::isCascadeLock() const { return false; }

TREtype& TREtype::getType(const char* name) { return TREnamespace::instance().getType(name); }

TREtype* TREtype::getType_(const char* name) { return TREnamespace::instance().hasType(name); }

void TREtype::addType(TREtype& type) { TREnamespace::instance().addType(type); }
