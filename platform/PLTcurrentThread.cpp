// PLTcurrentThread.cpp - the id of the calling thread.
#include "PLTcurrentThread.h"

#include <sys/syscall.h>
#include <unistd.h>

uint32_t PLTgetCurrentThreadId() {
    // Asked once per thread: locks record it on every outermost lock.
    thread_local const uint32_t Id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return Id;
}
