// KOVAclock.cpp - the bridge's clock.
#include "KOVAclock.h"

#include "COLerror.h"

#include <atomic>
#include <cmath>

namespace {

// The time set, as the date-time's value in days; NaN while the system's clock serves.
std::atomic<double> SetTime{NAN};

} // namespace

COLdateTime KOVAclock::now() {
    const double set = SetTime.load(std::memory_order_acquire);
    if (std::isnan(set)) {
        return COLdateTime::currentTime();
    }
    return COLdateTime(set);
}

void KOVAclock::set(const COLdateTime& time) {
    COL_PRECONDITION(time.status() == COLdateTime::valid);
    SetTime.store(static_cast<double>(time), std::memory_order_release);
}

void KOVAclock::useSystemTime() { SetTime.store(NAN, std::memory_order_release); }
