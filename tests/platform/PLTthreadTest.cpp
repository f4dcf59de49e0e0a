// Tests of the platform layer's threads.
#include "PLTthread.h"
#include "PLTevent.h"

#include "PLTerror.h"

#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The number travels in the pointer value itself and nothing is dereferenced, so a null argument
// simply returns 0.
uint32_t returnArgument(void* argument) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
}

// Waits for the event it is given, then returns 3.
uint32_t waitForEvent(void* argument) {
    PLTwaitForEvent(static_cast<PLTevent*>(argument), PLT_INFINITE);
    return 3;
}

// The flag lives on the stack of the test, which therefore has to wait for the thread before it
// returns.
uint32_t setFlag(void* argument) {
    static_cast<std::atomic<bool>*>(argument)->store(true);
    return 0;
}

uint32_t recordThreadId(void* argument) {
    static_cast<std::atomic<uint32_t>*>(argument)->store(PLTgetCurrentThreadId());
    return 0;
}

} // namespace

TEST(PLTthreadThreads, ExitCodeIsWhatTheFunctionReturned) {
    const uint32_t thread = PLTcreateThread(returnArgument, reinterpret_cast<void*>(uintptr_t{42}), 0, false);
    ASSERT_NE(0u, thread);
    // The exit code is read only after this wait; a thread that is still running reports
    // PLT_STILL_ACTIVE instead.
    EXPECT_EQ(PLT_WAIT_OBJECT_0, PLTwaitForThread(thread, PLT_INFINITE));
    uint32_t code = 0;
    ASSERT_TRUE(PLTgetExitCodeThread(thread, &code));
    EXPECT_EQ(42u, code);
    EXPECT_TRUE(PLTcloseThread(thread));
}

TEST(PLTthreadThreads, RunningThreadTimesOutAndIsStillActive) {
    PLTevent* release = PLTcreateEvent(false, false);
    const uint32_t thread = PLTcreateThread(waitForEvent, release, 0, false);
    ASSERT_NE(0u, thread);
    // A timeout of 0 only polls, while 20 really waits. Both have to time out, because the thread
    // is blocked on an event that this test signals further down.
    EXPECT_EQ(PLT_WAIT_TIMEOUT, PLTwaitForThread(thread, 0));
    EXPECT_EQ(PLT_WAIT_TIMEOUT, PLTwaitForThread(thread, 20));
    uint32_t code = 0;
    ASSERT_TRUE(PLTgetExitCodeThread(thread, &code));
    EXPECT_EQ(PLT_STILL_ACTIVE, code);

    PLTsetEvent(release);
    EXPECT_EQ(PLT_WAIT_OBJECT_0, PLTwaitForThread(thread, PLT_INFINITE));
    // The handle outlives the thread: the exit code can still be fetched until the handle is
    // closed.
    ASSERT_TRUE(PLTgetExitCodeThread(thread, &code));
    EXPECT_EQ(3u, code);
    PLTcloseThread(thread);
    PLTcloseEvent(release);
}

TEST(PLTthreadThreads, SuspendedThreadRunsOnlyWhenResumed) {
    std::atomic<bool> ran{false};
    const uint32_t thread = PLTcreateThread(setFlag, &ran, 0, true);
    ASSERT_NE(0u, thread);
    // The wait gives a thread that was wrongly started at once the time to set the flag.
    EXPECT_EQ(PLT_WAIT_TIMEOUT, PLTwaitForThread(thread, 20));
    EXPECT_FALSE(ran.load());
    ASSERT_TRUE(PLTresumeThread(thread));
    EXPECT_EQ(PLT_WAIT_OBJECT_0, PLTwaitForThread(thread, PLT_INFINITE));
    EXPECT_TRUE(ran.load());
    PLTcloseThread(thread);
}

TEST(PLTthreadThreads, ClosedHandleIsGoneAndNeverHandedOutAgain) {
    const uint32_t first = PLTcreateThread(returnArgument, nullptr, 0, false);
    ASSERT_NE(0u, first);
    PLTwaitForThread(first, PLT_INFINITE);
    ASSERT_TRUE(PLTcloseThread(first));

    // The first handle is closed by now, so a scheme that reuses free numbers could return it
    // here. The old handle would then reach the new thread instead of failing with EBADF as it
    // must below.
    const uint32_t second = PLTcreateThread(returnArgument, nullptr, 0, false);
    EXPECT_NE(first, second);
    EXPECT_EQ(PLT_WAIT_FAILED, PLTwaitForThread(first, 0));
    EXPECT_EQ(PLTerrorFromErrno(EBADF), PLTlastError());
    EXPECT_FALSE(PLTcloseThread(first));
    uint32_t code;
    EXPECT_FALSE(PLTgetExitCodeThread(first, &code));
    PLTwaitForThread(second, PLT_INFINITE);
    PLTcloseThread(second);
}

TEST(PLTthreadThreads, ThreadIdIsTheSystemIdOfTheCallingThread) {
    EXPECT_EQ(static_cast<uint32_t>(gettid()), PLTgetCurrentThreadId());
    // Zero stands for "not recorded", since no running thread has that id.
    std::atomic<uint32_t> other{0};
    // A small stack request is rounded up to one the thread can run on.
    const uint32_t thread = PLTcreateThread(recordThreadId, &other, 1, false);
    ASSERT_NE(0u, thread);
    PLTwaitForThread(thread, PLT_INFINITE);
    PLTcloseThread(thread);
    EXPECT_NE(0u, other.load());
    // With the check for zero above, this shows that the function ran and ran on a thread other
    // than the caller's.
    EXPECT_NE(PLTgetCurrentThreadId(), other.load());
}

TEST(PLTthread, WaitingOnTheCallingThreadFails) {
    EXPECT_EQ(PLT_CURRENT_THREAD, PLTcurrentThread());
    // A thread that waits for itself would never finish, so the call reports EDEADLK, even with a
    // timeout of 0.
    EXPECT_EQ(PLT_WAIT_FAILED, PLTwaitForThread(PLTcurrentThread(), 0));
    EXPECT_EQ(PLTerrorFromErrno(EDEADLK), PLTlastError());
}

TEST(PLTthread, CreateWithoutFunctionFailsWithErrnoSet) {
    // Cleared first, so that the EINVAL seen below must come from the call. The failure shows in
    // three places: the zero handle, errno and the last error.
    errno = 0;
    EXPECT_EQ(0u, PLTcreateThread(nullptr, nullptr, 0, false));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(PLTerrorFromErrno(EINVAL), PLTlastError());
}
