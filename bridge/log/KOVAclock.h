// KOVAclock.h - the bridge's one source of the current local time, which tests can set.
//
// The service log's entries and daily files, the clean-up thread's harvest and the error
// mailer's count take the time from here, so a test can put the service at any date (the last
// second before midnight, say) and move it on, from any thread.
#pragma once

#include "COLdateTime.h"

class KOVAclock {
public:
    /// The current local time, to the second: the system's, or the time last set.
    static COLdateTime now();
    /// From now on now() gives this time, until it is set again or useSystemTime is called.
    /// Failed precondition "time.status() == COLdateTime::valid".
    static void set(const COLdateTime& time);
    /// now() follows the system's clock again.
    static void useSystemTime();
};
