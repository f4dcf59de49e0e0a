// TEMregistrarsLinked.cpp - a program that links only the web library, and the registrations it
// must find: a static library drops object files that nothing references, registrars included.
// It names no data source or renderer class, so only the library's own references can keep them.
#include "TEMdataFactory.h"
#include "TEMrendererFactory.h"

#include <cstdio>
#include <initializer_list>

int main() {
    int failures = 0;
    for (const char* protocol : {"file", "filew"}) {
        if (!TEMdataFactory::find(protocol)) {
            std::fprintf(stderr, "The data source \"%s\" is not registered.\n", protocol);
            ++failures;
        }
    }
    for (const char* name : {"TEMtokenRenderer", "TEMtslRenderer"}) {
        if (!TEMrendererFactory::hasRenderer(name)) {
            std::fprintf(stderr, "The renderer \"%s\" is not registered.\n", name);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
