// COLsink.cpp - the receiving end of a byte stream.
#include "COLsink.h"

bool COLsink::readAll(COLsource&) { return false; }
