// TREvectorStrategy.cpp - the behaviour of a vector that depends on its form.
#include "TREvectorStrategy.h"

TREvectorStrategy::~TREvectorStrategy() = default;
