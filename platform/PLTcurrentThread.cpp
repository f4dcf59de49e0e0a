// PLTcurrentThread.cpp - the id of the calling thread.
#include "PLTcurrentThread.h"

#include <sys/syscall.h>
#include <unistd.h>

uint32_t PLTgetCurrentThreadId() {
    // Asked once per thread: every lock records it. (A child made by fork without exec would keep
    // the forking thread's id; the system starts processes with posix_spawn only.)
    thread_local const uint32_t Id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return Id;
}
