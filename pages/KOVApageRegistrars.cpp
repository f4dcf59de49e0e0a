// KOVApageRegistrars.cpp - every registrar of the configuration pages, in the one unit that
// KOVAkeepPageRegistrars keeps in a program.
#include "KOVApageRegistrars.h"

#include "KOVAdataFactory.h"
#include "TEMdataFactoryRegistrar.h"

namespace {

const TEMdataFactoryRegistrar KovaRegistrar(KOVAdataFactory::Protocol, &KOVAdataFactory::create);

} // namespace

void KOVAkeepPageRegistrars() {}
