// PLTcurrentThread.h - the id of the calling thread, as logs and lock reports print it.
#pragma once

#include <cstdint>

/// The calling thread's kernel thread id (gettid), the number the system's tools show for it.
uint32_t PLTgetCurrentThreadId();
