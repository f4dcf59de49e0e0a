// MTstop.cpp - something that can be told to stop.
#include "MTstop.h"

MTstop::~MTstop() = default;
