// KOVApageRegistrarsLinked.cpp - a program that links only the pages library and calls what
// kova's main calls: every registration of the pages must be found.
#include "KOVApageRegistrars.h"
#include "TEMdataFactory.h"

#include <cstdio>
#include <initializer_list>

int main() {
    KOVAkeepPageRegistrars();
    int failures = 0;
    for (const char* protocol : {"kova"}) {
        if (!TEMdataFactory::find(protocol)) {
            std::fprintf(stderr, "The data source \"%s\" is not registered.\n", protocol);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
