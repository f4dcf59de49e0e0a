// TREinstance.cpp - the base of every node of an instance tree.
#include "TREinstance.h"

TREinstance::TREinstance() = default;

TREinstance::~TREinstance() = default;
