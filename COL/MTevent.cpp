// MTevent.cpp - an event that threads wait on and signal.
#include "MTevent.h"

#include "COLerror.h"
#include "MTthread.h"

#include "PLTevent.h"

// Wraps one platform event handle, which the constructor obtains and the destructor closes.
// Threads block in wait until the event is signalled or the time runs out, and a platform failure
// in any operation except closing is thrown as a system error.
struct MTevent::Member {
    PLTevent* EventHandle = nullptr;
};

MTevent::MTevent() : MTevent(false) {}

MTevent::MTevent(bool manualReset) : pMember(new Member) {
    pMember->EventHandle = PLTcreateEvent(manualReset, false);
    // A throw here means the destructor never runs, so no null handle is closed.
    if (!pMember->EventHandle) {
        COLthrowSystemError("::CreateEvent failed", __LINE__, __FILE__);
    }
}

MTevent::~MTevent() { PLTcloseEvent(pMember->EventHandle); }

bool MTevent::wait(uint32_t milliseconds) {
    switch (PLTwaitForEvent(pMember->EventHandle, milliseconds)) {
    case PLT_WAIT_OBJECT_0:
        return true;
    case PLT_WAIT_TIMEOUT:
        return false;
    default:
        COLthrowSystemError("wait", __LINE__, __FILE__);
    }
}

// The result is dropped; failures still arrive as exceptions.
void MTevent::wait() { wait(MTthread::Infinite); }

void MTevent::signal() {
    if (!PLTsetEvent(pMember->EventHandle)) {
        COLthrowSystemError("::SetEvent(pMember->EventHandle)  Failed", __LINE__, __FILE__);
    }
}

void MTevent::stop() { signal(); }

void MTevent::reset() {
    if (!PLTresetEvent(pMember->EventHandle)) {
        COLthrowSystemError("::ResetEvent(pMember->EventHandle)  Failed", __LINE__, __FILE__);
    }
}
