// ACKvtxDateTime.cpp - a date-time value of a table cell of the HL7 engine library.
#include "ACKvtxDateTime.h"

ACKvtxDateTime::ACKvtxDateTime(const COLdll& library, ACKvtxHandle handle)
    : pAddRefFunction(ACKvtxBind<ACKvtxHandleFunction>(library, "_VTXdateTimeAddRef@4")),
      pReleaseFunction(ACKvtxBind<ACKvtxHandleFunction>(library, "_VTXdateTimeRelease@4")),
      pGetDATEFunction(ACKvtxBind<ACKvtxGetDATEFunction>(library, "_VTXdateTimeGetDATE@8")), Handle(handle) {
    ACKvtxCheck((*pAddRefFunction)(Handle), "(*pAddRefFunction)(Handle)");
}

// A destructor must not throw: a failed release is dropped, the handle is the library's to free.
ACKvtxDateTime::~ACKvtxDateTime() { (*pReleaseFunction)(Handle); }

double ACKvtxDateTime::getDATE() const {
    double value = 0;
    ACKvtxCheck((*pGetDATEFunction)(Handle, &value), "(*pMember->pGetDATEFunction)(pMember->Handle, &Value)");
    return value;
}
