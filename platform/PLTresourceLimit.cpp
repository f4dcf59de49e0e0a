// PLTresourceLimit.cpp - the limits of the process's resources that the system lets it raise itself.
#include "PLTresourceLimit.h"

#include "PLTerror.h"

#include <cerrno>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

constexpr rlim_t SystemCeiling = 1u << 20;

// From linux/prctl.h of Linux 6.17, which older system headers lack.
constexpr int FutexHash = 78;
constexpr int FutexHashSetSlots = 1;

} // namespace

uint64_t PLTraiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        PLTsetLastErrorFromErrno(errno);
        return 0;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        const rlim_t before = limit.rlim_cur;
        // The kernel refuses a soft limit past its own ceiling (nr_open, 2^20 unless changed),
        // which an unlimited hard limit would ask for.
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? SystemCeiling : limit.rlim_max;
        if (limit.rlim_cur < before || setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            limit.rlim_cur = before;
        }
    }
    return limit.rlim_cur;
}

bool PLTuseSystemFutexTable() {
    // Zero slots: the system's table.
    if (prctl(FutexHash, FutexHashSetSlots, 0ul, 0ul, 0ul) != 0) {
        PLTsetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}
