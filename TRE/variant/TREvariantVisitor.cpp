// TREvariantVisitor.cpp - one operation per base type, chosen by the variant's type.
#include "TREvariantVisitor.h"

TREvariantVisitor::~TREvariantVisitor() = default;
