// ACKvtxLibrary.cpp - what the bridge knows of the HL7 engine library.
#include "ACKvtxLibrary.h"

// Turns failures at the library's C boundary, a missing export, a nonzero result or a null text,
// into COLerrors, so the wrappers need no error paths of their own.
const char* const ACKvtxLibraryName = "VTX_LIB3.dll";

void* ACKvtxBindAddress(const COLdll& library, const char* name) {
    void* address = library.getProcAddress(name);
    if (address == nullptr) {
        throw COLerror(COLstring("The function ") + name + " is not exported by the library " +
                           ACKvtxLibraryName + ".",
                       0x80000100);
    }
    return address;
}

void ACKvtxCheck(ACKvtxResult result, const char* call) {
    // Any nonzero result throws; its value is not kept.
    if (result != 0) {
        throw COLerror(COLstring(call), 0);
    }
}

void ACKvtxCheckText(const char* text, const char* call) {
    if (text == nullptr) {
        throw COLerror(COLstring(call), 0);
    }
}
