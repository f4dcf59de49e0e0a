// MTstickyEvent.h - an event that stays signalled until it is reset.
//
// Once signalled it releases every waiter and every later wait until reset() clears it; any
// thread may signal, reset and wait. The network thread reports with two of them that it has
// started and that it has stopped.
#pragma once

#include "MTevent.h"

class MTstickyEvent : public MTevent {
public:
    /// A manual-reset event, not signalled.
    MTstickyEvent();
    ~MTstickyEvent() override;

    /// Clears the event. Throws "::ResetEvent(pMember->EventHandle)  Failed" and the system's
    /// text on failure.
    void reset();
};
