// COLsingleton.cpp - the creation lock shared by every singleton.
#include "COLsingleton.h"

COLcriticalSection& COLsingletonMultiThreaded::criticalSection() {
    // The runtime guards the first initialisation, so racing first callers get the same section.
    // Never destroyed: singletons are destroyed at exit in no fixed order.
    static COLcriticalSection* const pSingletonSection = new COLcriticalSection;
    COL_PRECONDITION_TEXT(pSingletonSection != nullptr, "pSingletonSection != 0");
    return *pSingletonSection;
}
