// Tests of MTthread, MTthreadImpl and MTcreateThread.
#include "MTthread.h"
#include "MTevent.h"
#include "MTstickyEvent.h"
#include "MTthreadImpl.h"

#include "COLerror.h"
#include "COLostream.h"
#include "COLsinkStandardErr.h"

#include "PLTthread.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// A thread whose work is a function; it records what reaches onUnhandledException.
class TestThread : public MTthreadImpl {
public:
    // Runs small thread classes through start, wait, stop, restart, failure and self-deletion.
    // TestThread takes its work as a function and keeps the error that escapes from it;
    // StoppableThread loops until asked to stop. Tests start a thread, hold it with an event where
    // timing matters, and read results only after wait() succeeds. Later tests cover thread names
    // and MTcreateThread, which runs a plain function and hands back a system handle.
    explicit TestThread(std::function<void(TestThread&)> work) : Work(std::move(work)) {}
    // The wait has to be in this class: once this destructor ends, Work and the error members are
    // gone, and run() may still be using them.
    ~TestThread() override { wait(Infinite); }

    // Copies what the tests need, as the error is only lent for the call, and signals once both
    // values are stored.
    void onUnhandledException(COLerror& error) override {
        ErrorDescription = error.Description();
        ErrorCode = error.Code();
        ErrorSeen.signal();
    }

    using MTthreadImpl::getHandle;
    using MTthreadImpl::setDeleteOnCompletion;

    std::function<void(TestThread&)> Work;
    std::string ErrorDescription;
    uint32_t ErrorCode = 0;
    MTstickyEvent ErrorSeen;
    std::atomic<uint32_t> Handle{0};

protected:
    void run() override {
        // Saved while running, because getHandle() gives 0 once the thread has ended and been
        // waited for. Tests use the copy to read the exit code.
        Handle = getHandle();
        Work(*this);
    }
};

// A thread that runs until asked to stop; its stop also wakes it.
class StoppableThread : public MTthreadImpl {
public:
    // Stops here and not in the base class, where this stop() would no longer be the one called
    // and Wake would already be destroyed.
    ~StoppableThread() override {
        stop();
        wait(Infinite);
    }
    void stop() override {
        // The request comes before the wake-up. The other way round, run() could wake, see no
        // request and go back to waiting for good.
        MTthreadImpl::stop();
        Wake.signal();
    }
    std::atomic<int> Runs{0};
    MTstickyEvent Running;

protected:
    void run() override {
        ++Runs;
        Running.signal();
        // Wake may still be signalled from an earlier round. Testing the request after each
        // wake-up makes that cost one extra pass, not an early end.
        while (!isStopRequested()) {
            Wake.wait();
        }
    }

private:
    MTevent Wake;
};

} // namespace

TEST(MTthreadThreads, NeverStartedThreadNeedsNoWait) {
    TestThread thread([](TestThread&) {});
    EXPECT_TRUE(thread.wait(0));
    EXPECT_TRUE(thread.wait(MTthread::Infinite));
}

TEST(MTthreadThreads, RunRunsOnItsOwnThread) {
    std::atomic<uint32_t> runThread{0};
    TestThread thread([&](TestThread& self) { runThread = self.threadId(); });
    thread.start();
    EXPECT_TRUE(thread.wait(MTthread::Infinite));
    EXPECT_NE(0u, runThread.load());
    EXPECT_NE(MTthread::currentThread().threadId(), runThread.load());
    EXPECT_EQ(0u, thread.getHandle());
}

TEST(MTthreadThreads, WaitTimesOutWhileRunBlocksAndSucceedsAfter) {
    // Declared before the thread so that it is destroyed after it: the thread's destructor waits
    // for run(), which uses this event.
    MTevent release;
    TestThread thread([&](TestThread&) { release.wait(); });
    thread.start();
    EXPECT_FALSE(thread.wait(0));
    EXPECT_FALSE(thread.wait(20));
    release.signal();
    EXPECT_TRUE(thread.wait(MTthread::Infinite));
}

TEST(MTthreadThreads, SecondStartWhileRunningFails) {
    MTevent release;
    TestThread thread([&](TestThread&) { release.wait(); });
    thread.start();
    try {
        thread.start();
        ADD_FAILURE() << "no error";
    } catch (const COLerror& error) {
        EXPECT_STREQ("Thread is ALREADY started!", error.Description());
        EXPECT_EQ(0x80000500u, error.Code());
    }
    // The refused start leaves the first run going, so it still has to be released before the
    // wait.
    release.signal();
    EXPECT_TRUE(thread.wait(MTthread::Infinite));
}

TEST(MTthreadThreads, StopStartAndRestartOneThreadObject) {
    StoppableThread thread;
    for (int round = 1; round <= 3; ++round) {
        thread.start();
        EXPECT_FALSE(thread.isStopRequested()); // each start clears the request
        // Waits until run() has counted itself, so each round is sure to have run before it is
        // stopped.
        ASSERT_TRUE(thread.Running.wait(MTthread::Infinite));
        // The event is sticky; without the reset the next round would pass on this round's signal.
        thread.Running.reset();
        thread.stop();
        EXPECT_TRUE(thread.isStopRequested());
        EXPECT_TRUE(thread.wait(MTthread::Infinite));
        EXPECT_EQ(round, thread.Runs.load());
    }
    thread.resetStopRequested();
    EXPECT_FALSE(thread.isStopRequested());
}

TEST(MTthreadThreads, ErrorsEscapingRunReachTheHandler) {
    struct Case {
        std::function<void(TestThread&)> work;
        const char* description;
        uint32_t code;
    } cases[] = {
        {[](TestThread&) { throw COLerror("broken", 7); }, "broken", 7},
        // Anything that is not a COLerror arrives as one.
        {[](TestThread&) { throw 42; }, "unknown error, thread exiting", 0x80000500},
    };
    for (const Case& c : cases) {
        TestThread thread(c.work);
        thread.start();
        ASSERT_TRUE(thread.wait(MTthread::Infinite));
        // A zero timeout is enough because the handler has finished by the time wait() succeeds.
        ASSERT_TRUE(thread.ErrorSeen.wait(0));
        EXPECT_EQ(c.description, thread.ErrorDescription);
        EXPECT_EQ(c.code, thread.ErrorCode);
        // The system handle stays usable until the object is destroyed or started again.
        ASSERT_EQ(PLT_WAIT_OBJECT_0, PLTwaitForThread(thread.Handle, PLT_INFINITE));
        uint32_t exitCode = 0;
        ASSERT_TRUE(PLTgetExitCodeThread(thread.Handle, &exitCode));
        // A run() that ends by an exception gives exit code 1, whatever code the error carried.
        EXPECT_EQ(1u, exitCode);
    }
}

namespace {

// Keeps the default handler.
class PlainThread : public MTthreadImpl {
protected:
    void run() override { throw COLerror("plain failure", 0x12); }
};

} // namespace

TEST(MTthreadThreads, DefaultHandlerPrintsTheErrorOnStandardError) {
    COLstring printed;
    // Collects the output in a local string, so the stream must be given another sink before that
    // string goes out of scope.
    COLcerr.setSink(printed);
    {
        // The inner block ends the thread object before the stream is switched back.
        PlainThread thread;
        thread.start();
        thread.wait(MTthread::Infinite);
    }
    COLcerr.setSink(new COLsinkStandardErr, true);
    EXPECT_STREQ("Error Code: 0x12\nDescription: plain failure\n", printed.c_str());
}

TEST(MTthreadThreads, NormalEndGivesExitCodeZero) {
    TestThread thread([](TestThread&) {});
    thread.start();
    ASSERT_TRUE(thread.wait(MTthread::Infinite));
    ASSERT_EQ(PLT_WAIT_OBJECT_0, PLTwaitForThread(thread.Handle, PLT_INFINITE));
    // Starts at a value other than 0, so the 0 checked below has to come from the call.
    uint32_t exitCode = 7;
    ASSERT_TRUE(PLTgetExitCodeThread(thread.Handle, &exitCode));
    EXPECT_EQ(0u, exitCode);
}

TEST(MTthreadThreads, ThreadMustNotWaitOnItself) {
    // A thread waiting for its own end would never return. The wait throws instead, and the error
    // leaves run() and reaches the handler like any other.
    TestThread thread([](TestThread& self) { self.wait(MTthread::Infinite); });
    thread.start();
    ASSERT_TRUE(thread.wait(MTthread::Infinite));
    ASSERT_TRUE(thread.ErrorSeen.wait(0));
    EXPECT_EQ("Threads must not wait on themselves in their own run() methods!!!", thread.ErrorDescription);
    EXPECT_EQ(0x80000100u, thread.ErrorCode);
}

namespace {

// Signals the event it is given when it is destroyed.
class SelfDeletingThread : public MTthreadImpl {
public:
    // The object deletes itself after run(), so it must be created with new and not deleted by its
    // creator. The event is held by reference and has to outlive it.
    explicit SelfDeletingThread(MTevent& destroyed) : Destroyed(destroyed) { setDeleteOnCompletion(true); }
    ~SelfDeletingThread() override { Destroyed.signal(); }

protected:
    void run() override {}

private:
    MTevent& Destroyed;
};

} // namespace

TEST(MTthreadThreads, SelfDeletingThreadIsGoneAfterRun) {
    MTevent destroyed;
    auto* thread = new SelfDeletingThread(destroyed);
    // Asked before start(), since afterwards the pointer may no longer be valid.
    EXPECT_TRUE(thread->deleteOnCompletion());
    thread->start();
    // The object may be gone already: only the event is left to look at.
    EXPECT_TRUE(destroyed.wait(MTthread::Infinite));
}

TEST(MTthreadThreads, NameDefaultsToTheIdAndFollowsTheCallingThread) {
    std::string firstName, secondName, renamed;
    uint32_t id = 0;
    // A plain std::thread is used, which shows that names and ids do not depend on MTthreadImpl.
    // The name is read twice to check that the default stays the same.
    std::thread other([&] {
        MTthread current = MTthread::currentThread();
        id = current.threadId();
        firstName = current.name().c_str();
        secondName = current.name().c_str();
        current.setName("worker");
        renamed = MTthread().name().c_str(); // any object answers for the calling thread
    });
    other.join();
    EXPECT_EQ(std::to_string(id), firstName);
    EXPECT_EQ(firstName, secondName);
    EXPECT_EQ("worker", renamed);
    EXPECT_EQ(static_cast<uint32_t>(gettid()), MTthread::currentThread().threadId());
    // The name set on the other thread has not carried over to this one.
    EXPECT_NE(std::string("worker"), MTthread::currentThread().name().c_str());
}

namespace {

uint32_t signalEvent(void* argument) {
    static_cast<MTevent*>(argument)->signal();
    // The return value becomes the thread's exit code.
    return 5;
}

} // namespace

TEST(MTthreadThreads, CreateThreadRunsAPlainFunction) {
    MTevent ran;
    const uint32_t handle = MTcreateThread(signalEvent, &ran);
    ASSERT_NE(0u, handle);
    EXPECT_TRUE(ran.wait(MTthread::Infinite));
    // The event fires before the function returns, so the thread itself has to be waited for
    // before its exit code is final.
    ASSERT_EQ(PLT_WAIT_OBJECT_0, PLTwaitForThread(handle, PLT_INFINITE));
    uint32_t exitCode = 0;
    ASSERT_TRUE(PLTgetExitCodeThread(handle, &exitCode));
    EXPECT_EQ(5u, exitCode);
    // The handle belongs to the caller, who has to close it.
    PLTcloseThread(handle);
}

TEST(MTthread, CreateThreadWithoutFunctionFails) {
    try {
        // A missing function is reported by an exception, not by a handle of 0.
        MTcreateThread(nullptr, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const COLerror& error) {
        EXPECT_STREQ("Couldn't create thread", error.Description());
        EXPECT_EQ(0x80000100u, error.Code());
    }
}
