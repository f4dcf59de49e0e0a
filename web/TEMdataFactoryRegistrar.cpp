// TEMdataFactoryRegistrar.cpp - registers a data source by protocol during static initialisation.
#include "TEMdataFactoryRegistrar.h"

TEMdataFactoryRegistrar::TEMdataFactoryRegistrar(const char* protocol, TEMdataFactory::Creator creator) {
    TEMdataFactory::registerFactory(protocol, creator);
}
