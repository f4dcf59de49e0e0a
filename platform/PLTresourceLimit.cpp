// PLTresourceLimit.cpp - the limits of the process's resources that the system lets it raise itself.
#include "PLTresourceLimit.h"

#include "PLTerror.h"

#include <cerrno>
#include <sys/resource.h>

namespace {

constexpr rlim_t SystemCeiling = 1u << 20;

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
