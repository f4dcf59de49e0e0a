// TEMdataFactoryRegistrar.h - registers a data source by protocol during static initialisation.
//
// A data source's source file holds one static registrar per protocol it serves:
//
//   TEMdataFactory* createKovaFactory() { return new KOVAdataFactory; }
//   static const TEMdataFactoryRegistrar KovaRegistrar("kova", &createKovaFactory);
//
// A static library drops an object file that nothing references, and with it the registrar: a
// data source whose file nothing else references has its registrar in a unit that every program
// using it links instead (the registry's own unit for the file data sources). A later
// registration of the same protocol deletes the earlier factory and keeps its own.
#pragma once

#include "TEMdataFactory.h"

class TEMdataFactoryRegistrar {
public:
    /// Registers a factory from the creator under the protocol (TEMdataFactory::registerFactory).
    TEMdataFactoryRegistrar(const char* protocol, TEMdataFactory::Creator creator);
    /// Nothing: the registration stays until the process ends.
    ~TEMdataFactoryRegistrar() = default;
    TEMdataFactoryRegistrar(const TEMdataFactoryRegistrar&) = delete;
    TEMdataFactoryRegistrar& operator=(const TEMdataFactoryRegistrar&) = delete;
};
