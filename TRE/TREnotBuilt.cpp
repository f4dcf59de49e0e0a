// TREnotBuilt.cpp - the error of object-model operations that this build does not carry out yet.
#include "TREnotBuilt.h"

#include "COLerror.h"
#include "COLstring.h"

void TREthrowNotBuilt(const char* what, uint32_t line, const char* file) {
    throw COLerror(COLstring(what) + " are not built yet.", line, file, COL_ERROR_GENERAL);
}
