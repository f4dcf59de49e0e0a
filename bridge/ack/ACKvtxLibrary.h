// ACKvtxLibrary.h - what the bridge knows of the HL7 engine library: its file name, the types
// of the functions it binds, and how a bound function is found and its result tested.
//
// Every function returns 0 for success. A failure becomes a COLerror with code 0 whose text is
// the call as the wrappers (ACKvtxEngine, ACKvtxTable, ACKvtxDateTime) write it.
#pragma once

#include "COLdll.h"
#include "COLerror.h"

#include <cstdint>

/// The library's file name.
extern const char* const ACKvtxLibraryName;

using ACKvtxHandle = uint32_t;
using ACKvtxResult = uint32_t;

using ACKvtxCreateFunction = ACKvtxResult (*)(ACKvtxHandle*);
using ACKvtxHandleFunction = ACKvtxResult (*)(ACKvtxHandle);
using ACKvtxLoadFunction = ACKvtxResult (*)(ACKvtxHandle, const char*);
using ACKvtxParseMessageFunction = ACKvtxResult (*)(ACKvtxHandle, const char*, uint32_t*, ACKvtxHandle);
using ACKvtxCountFunction = ACKvtxResult (*)(ACKvtxHandle, uint32_t*);
using ACKvtxGenerateAckFunction = ACKvtxResult (*)(ACKvtxHandle, const char*, const char**);
using ACKvtxSubTableFunction = ACKvtxResult (*)(ACKvtxHandle, uint32_t, uint32_t, ACKvtxHandle*);
using ACKvtxColumnTypeFunction = ACKvtxResult (*)(ACKvtxHandle, uint32_t, uint32_t*);
using ACKvtxGetStringFunction = ACKvtxResult (*)(ACKvtxHandle, uint32_t, uint32_t, const char**);
using ACKvtxGetDoubleFunction = ACKvtxResult (*)(ACKvtxHandle, uint32_t, uint32_t, double*);
using ACKvtxGetIntegerFunction = ACKvtxResult (*)(ACKvtxHandle, uint32_t, uint32_t, int32_t*);
using ACKvtxGetDateTimeFunction = ACKvtxResult (*)(ACKvtxHandle, uint32_t, uint32_t, ACKvtxHandle*);
using ACKvtxGetDATEFunction = ACKvtxResult (*)(ACKvtxHandle, double*);

/// The address of the library's export of that (decorated) name. Throws a COLerror (0x80000100)
/// naming the function and the library when the library does not export it, so that a missing
/// function is never called.
void* ACKvtxBindAddress(const COLdll& library, const char* name);

/// ACKvtxBindAddress as a function of the given type.
template <class Function>
Function ACKvtxBind(const COLdll& library, const char* name) {
    return reinterpret_cast<Function>(ACKvtxBindAddress(library, name));
}

/// Throws the COLerror (code 0) whose text is call when result reports a failure.
void ACKvtxCheck(ACKvtxResult result, const char* call);

/// Throws the COLerror (code 0) whose text is call when the library gave a null text.
void ACKvtxCheckText(const char* text, const char* call);
