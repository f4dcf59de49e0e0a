// COLfilter.cpp - a sink that passes transformed bytes on to the next sink.
#include "COLfilter.h"

void COLfilter::flush() { next().flush(); }

void COLfilter::onEndStream() { next().onEndStream(); }

bool COLfilter::readAll(COLsource& source) { return next().readAll(source); }
