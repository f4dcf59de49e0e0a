// TEMrendererRegistrar.h - registers a renderer class by name during static initialisation.
//
// A renderer's source file holds one static registrar, and its creator:
//
//   TEMrenderer* createTabRenderer() { return new KOVAtabRenderer; }
//   static const TEMrendererRegistrar TabRegistrar("KOVAtabRenderer", &createTabRenderer);
//
// A static library drops an object file that nothing references, and with it the registrar.
// A renderer class whose file nothing else references therefore has its registrar in a unit
// that every program using it links instead (the registry's own unit for the web server's
// renderers). A later registration replaces the earlier creator of the same name.
#pragma once

#include "TEMrendererFactory.h"

class TEMrendererRegistrar {
public:
    /// Registers the creator under the name (TEMrendererFactory::registerRenderer).
    TEMrendererRegistrar(const char* name, TEMrendererFactory::Creator creator);
    /// Nothing: the registration stays until the process ends.
    ~TEMrendererRegistrar() = default;
    TEMrendererRegistrar(const TEMrendererRegistrar&) = delete;
    TEMrendererRegistrar& operator=(const TEMrendererRegistrar&) = delete;
};
