// CMDlineFlag.cpp - one flag of the command line.
#include "CMDlineFlag.h"

CMDlineFlag::CMDlineFlag() : TakesArgument(false), Given(false), Known(false), Hidden(false) {}
