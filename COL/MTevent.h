// MTevent.h - an event that threads wait on and signal.
//
// A new MTevent is auto-reset and not signalled: each signal releases one waiter (or the next
// wait, when none waits) and the event clears itself. Any thread may signal it; stop() signals it
// too, so a thread that sleeps on its event can be woken by whoever stops it. MTstickyEvent is the
// manual-reset kind.
#pragma once

#include "MTstop.h"

#include <cstdint>
#include <memory>

class MTevent : public MTstop {
public:
    /// An auto-reset event, not signalled. Throws "::CreateEvent failed" and the system's text
    /// when the system cannot make one.
    MTevent();
    /// Releases the event; no thread may still wait on it.
    ~MTevent() override;

    MTevent(const MTevent&) = delete;
    MTevent& operator=(const MTevent&) = delete;

    /// Waits up to milliseconds (MTthread::Infinite: no limit); true when the event was
    /// signalled, false when the time ran out. A time of 0 only tests the event. Throws "wait"
    /// and the system's text when the wait cannot be made.
    bool wait(uint32_t milliseconds);
    /// Waits without a time limit.
    void wait();
    /// Signals the event; any thread. Throws "::SetEvent(pMember->EventHandle)  Failed" and the
    /// system's text on failure.
    void signal();
    /// Signals the event.
    void stop() override;
    /// Clears a signal that no wait has taken yet, so that the next wait waits for a new one.
    /// Throws "::ResetEvent(pMember->EventHandle)  Failed" and the system's text on failure.
    void reset();

private:
    friend class MTstickyEvent;
    /// A manual-reset event when manualReset is true (MTstickyEvent).
    explicit MTevent(bool manualReset);

    struct Member;
    std::unique_ptr<Member> pMember;
};
