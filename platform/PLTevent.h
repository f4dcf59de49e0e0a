// PLTevent.h - events that threads wait on and signal.
//
// An auto-reset event releases one waiter per signal and then clears itself; a manual-reset event
// stays signalled, for every waiter, until it is reset. Any thread may signal, reset or wait.
// Failing calls return null, false or PLT_WAIT_FAILED with the last error set (PLTerror.h).
#pragma once

#include "PLTthread.h"

#include <cstdint>

/// An event; opaque, made by PLTcreateEvent and released by PLTcloseEvent.
struct PLTevent;

/// A new event, signalled or not. Null when it cannot be made.
PLTevent* PLTcreateEvent(bool manualReset, bool initiallySignalled);

/// Signals the event: wakes one waiter (auto-reset) or every waiter (manual reset).
bool PLTsetEvent(PLTevent* event);

/// Clears the event.
bool PLTresetEvent(PLTevent* event);

/// Waits up to milliseconds (PLT_INFINITE: no limit) for the event: PLT_WAIT_OBJECT_0 when it was
/// signalled (an auto-reset event is cleared again by this wait), PLT_WAIT_TIMEOUT otherwise. A time
/// of 0 only tests the event.
uint32_t PLTwaitForEvent(PLTevent* event, uint32_t milliseconds);

/// Releases the event; no thread may still wait on it. A null event is ignored.
void PLTcloseEvent(PLTevent* event);
