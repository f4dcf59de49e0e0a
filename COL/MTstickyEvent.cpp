// MTstickyEvent.cpp - an event that stays signalled until it is reset.
#include "MTstickyEvent.h"

MTstickyEvent::MTstickyEvent() : MTevent(true) {}

MTstickyEvent::~MTstickyEvent() = default;

void MTstickyEvent::reset() { MTevent::reset(); }
