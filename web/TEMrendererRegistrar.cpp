// TEMrendererRegistrar.cpp - registers a renderer class by name during static initialisation.
#include "TEMrendererRegistrar.h"

TEMrendererRegistrar::TEMrendererRegistrar(const char* name, TEMrendererFactory::Creator creator) {
    TEMrendererFactory::registerRenderer(name, creator);
}
