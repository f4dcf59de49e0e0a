// TREtypeLock.cpp - the one lock of the type registry and of every complex type's member list.
#include "TREtypeLock.h"

#include "COLcriticalSection.h"

COLcriticalSection& TREtypeLock() {
    // Never destroyed: types may be declared from static destructors' callees at exit.
    static COLcriticalSection* const pSection = new COLcriticalSection("TREtypeLock");
    return *pSection;
}
