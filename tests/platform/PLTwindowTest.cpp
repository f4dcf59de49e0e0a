// Tests of the platform layer's windows and message queues.
#include "PLTwindow.h"
#include "PLTmessageQueue.h"

#include "PLTerror.h"
#include "PLTevent.h"
#include "PLTthread.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each test window gets its behaviour from a handler installed under its handle.
using Handler = std::function<uint32_t(uint32_t message, uint32_t word1, uint32_t word2)>;

// Guards the map, because windows are created and messages handled on several threads at once.
std::mutex HandlersMutex;
// Callers must hold HandlersMutex for as long as they use the returned map.
std::map<uint32_t, Handler>& handlers() {
    static std::map<uint32_t, Handler> Handlers;
    return Handlers;
}

// Looks up the handler under the lock but calls it after the lock is released. Handlers send
// messages and destroy windows, which can lead back into this procedure on the same thread, and
// locking a std::mutex twice there would not work.
uint32_t testProcedure(uint32_t window, uint32_t message, uint32_t word1, uint32_t word2) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(HandlersMutex);
        auto found = handlers().find(window);
        // A window has no entry when it was made with PLTcreateWindow directly, or while
        // createWindow has not stored its handler yet.
        if (found == handlers().end()) {
            return PLTdefWindowProc(window, message, word1, word2);
        }
        // A copy, so the handler stays alive during the call whatever happens to the map.
        handler = found->second;
    }
    return handler(message, word1, word2);
}

const char* const TestClass = "PLTtestWindow";

// A window of the calling thread with the handler.
uint32_t createWindow(Handler handler) {
    // Created before the lock is taken, so a message delivered during creation could still pass
    // through testProcedure.
    const uint32_t window = PLTcreateWindow(TestClass);
    std::lock_guard<std::mutex> lock(HandlersMutex);
    handlers()[window] = std::move(handler);
    return window;
}

// Takes and dispatches messages until the quit message; returns its first word.
uint32_t runLoop() {
    PLTmessage message;
    int got;
    // A positive result is a message and 0 is the quit message. A negative one also ends the loop
    // and is then caught by the check below.
    while ((got = PLTgetMessage(&message)) > 0) {
        PLTdispatchMessage(message);
    }
    EXPECT_EQ(0, got);
    // The quit message is itself stored in the variable, so its first word can be returned as the
    // exit code.
    return message.word1;
}

class PLTwindowFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(PLTregisterWindowClass(TestClass, testProcedure)); }
    void TearDown() override {
        // This fails while any window of the class exists, so it also catches a test that leaves
        // one behind.
        EXPECT_TRUE(PLTunregisterWindowClass(TestClass));
        std::lock_guard<std::mutex> lock(HandlersMutex);
        // The handlers hold references to locals of the finished test; clearing them keeps those
        // from reaching the next one.
        handlers().clear();
    }
};

// A thread that creates one window per handler, runs its message loop until the quit message,
// then destroys the windows still there.
class WindowThread {
public:
    // Returns only after the new thread has created all its windows, so window() can be used at
    // once. The thread is started in the body, when the members it writes to are already
    // initialised.
    explicit WindowThread(std::vector<Handler> windowHandlers) : Ready(PLTcreateEvent(true, false)) {
        Thread = std::thread([this, windowHandlers] {
            for (const Handler& handler : windowHandlers) {
                // Has to run on this thread, since a window belongs to the thread that creates it.
                // The order of creation gives the index for window().
                Windows.push_back(createWindow(handler));
            }
            PLTsetEvent(Ready);
            ExitCode = runLoop();
            for (uint32_t window : Windows) {
                // A handler may have destroyed its own window during the loop. The rest are
                // destroyed here because only the owning thread may do so.
                if (PLTisWindow(window)) {
                    PLTdestroyWindow(window);
                }
            }
        });
        PLTwaitForEvent(Ready, PLT_INFINITE);
    }
    explicit WindowThread(Handler handler) : WindowThread(std::vector<Handler>{std::move(handler)}) {}
    // Blocks until the loop has ended, so each test must have a quit message posted to one of the
    // windows before the object goes out of scope.
    ~WindowThread() {
        // Not joinable any more if the test has called join() itself.
        if (Thread.joinable()) {
            Thread.join();
        }
        PLTcloseEvent(Ready);
    }

    uint32_t window(size_t index = 0) const { return Windows[index]; }
    /// Waits for the loop to end; returns the quit message's first word.
    uint32_t join() {
        // Joining makes the thread's write to ExitCode visible without a lock. It can be done only
        // once per object.
        Thread.join();
        return ExitCode;
    }

private:
    PLTevent* Ready;
    std::vector<uint32_t> Windows; // written before Ready is signalled, read after
    uint32_t ExitCode = 0;
    std::thread Thread;
};

} // namespace

using PLTwindow = PLTwindowFixture;
using PLTwindowThreads = PLTwindowFixture;

TEST_F(PLTwindow, ClassIsRegisteredOnceAndKeptWhileItHasWindows) {
    // SetUp has already registered this class, so a second registration is refused.
    EXPECT_FALSE(PLTregisterWindowClass(TestClass, testProcedure));
    EXPECT_EQ(PLT_ERROR_CLASS_ALREADY_EXISTS, PLTlastError());

    const uint32_t window = PLTcreateWindow(TestClass);
    ASSERT_NE(0u, window);
    // One living window is enough to keep the class. Once it is destroyed, the call in TearDown
    // succeeds.
    EXPECT_FALSE(PLTunregisterWindowClass(TestClass));
    ASSERT_TRUE(PLTdestroyWindow(window));

    EXPECT_EQ(0u, PLTcreateWindow("PLTnoSuchClass"));
    EXPECT_FALSE(PLTunregisterWindowClass("PLTnoSuchClass"));
}

TEST_F(PLTwindow, DestroyDeliversNcDestroyAndDropsQueuedMessages) {
    std::vector<uint32_t> seen;
    const uint32_t window = createWindow([&](uint32_t message, uint32_t, uint32_t) {
        seen.push_back(message);
        return 0u;
    });
    const uint32_t other = createWindow([&](uint32_t message, uint32_t, uint32_t) {
        // The offset tells the two windows apart in the shared list: PLT_WM_USER is recorded as
        // PLT_WM_USER + 1000 for this one.
        seen.push_back(message + 1000);
        return 0u;
    });
    ASSERT_TRUE(PLTpostMessage(window, PLT_WM_USER, 0, 0));
    ASSERT_TRUE(PLTpostMessage(other, PLT_WM_USER, 0, 0));
    ASSERT_TRUE(PLTdestroyWindow(window));
    // No loop has run yet, so the destroy message was delivered directly. The message posted to
    // the window earlier must not show up, now or in the loop below.
    EXPECT_EQ(std::vector<uint32_t>{PLT_WM_NCDESTROY}, seen);
    EXPECT_FALSE(PLTisWindow(window));

    // Only the other window's message is left.
    ASSERT_TRUE(PLTpostMessage(other, PLT_WM_QUIT, 4, 0));
    // The other window's earlier message is taken first, then the quit message, whose first word 4
    // is returned.
    EXPECT_EQ(4u, runLoop());
    EXPECT_EQ((std::vector<uint32_t>{PLT_WM_NCDESTROY, PLT_WM_USER + 1000}), seen);

    // A destroyed window stays invalid for every call.
    EXPECT_FALSE(PLTpostMessage(window, PLT_WM_USER, 0, 0));
    EXPECT_EQ(PLT_ERROR_INVALID_WINDOW_HANDLE, PLTlastError());
    EXPECT_FALSE(PLTdestroyWindow(window));
    EXPECT_EQ(PLT_ERROR_INVALID_WINDOW_HANDLE, PLTlastError());
    // The result pointer may be null when the caller doesn't want the result.
    EXPECT_FALSE(PLTsendMessage(window, PLT_WM_USER, 0, 0, nullptr));
    EXPECT_EQ(PLT_ERROR_INVALID_WINDOW_HANDLE, PLTlastError());
    EXPECT_EQ(0u, PLTdispatchMessage(PLTmessage{window, PLT_WM_USER, 0, 0}));
    ASSERT_TRUE(PLTdestroyWindow(other));
}

TEST_F(PLTwindow, SendOnTheOwningThreadCallsTheProcedureAtOnce) {
    const uint32_t window = createWindow([](uint32_t message, uint32_t word1, uint32_t word2) {
        return message == PLT_WM_USER ? word1 + word2 : 0u;
    });
    uint32_t result = 0;
    // No message loop runs in this test, so the result 2 + 3 = 5 can only come from a direct call
    // of the procedure.
    ASSERT_TRUE(PLTsendMessage(window, PLT_WM_USER, 2, 3, &result));
    EXPECT_EQ(5u, result);
    ASSERT_TRUE(PLTdestroyWindow(window));
}

TEST_F(PLTwindow, FullQueueRefusesPostsWithLastErrorZeroButTakesNotifications) {
    const uint32_t window = createWindow([](uint32_t, uint32_t, uint32_t) { return 0u; });
    // Each message carries its number, so the order in which they leave the queue can be checked.
    for (uint32_t i = 0; i < PLT_MESSAGE_QUEUE_LIMIT; ++i) {
        ASSERT_TRUE(PLTpostMessage(window, PLT_WM_USER, i, 0));
    }
    // A value other than zero first, so that the 0 below must have been set by the refused post.
    // Zero tells a full queue from an invalid window, which has an error code of its own.
    PLTsetLastError(5);
    EXPECT_FALSE(PLTpostMessage(window, PLT_WM_USER, 0, 0));
    EXPECT_EQ(0u, PLTlastError());
    // Accepted beyond the limit, so the queue now holds PLT_MESSAGE_QUEUE_LIMIT + 1 messages.
    EXPECT_TRUE(PLTqueueNotification(window, PLT_WM_USER + 1, 0, 0));

    // The notification counts too: two must go before a post fits again.
    PLTmessage message;
    ASSERT_EQ(1, PLTgetMessage(&message));
    EXPECT_EQ(0u, message.word1);
    // Taking one message brought the count down to the limit exactly, which is still full. The
    // next one taken makes room for a single post.
    EXPECT_FALSE(PLTpostMessage(window, PLT_WM_USER, 0, 0));
    ASSERT_EQ(1, PLTgetMessage(&message));
    EXPECT_TRUE(PLTpostMessage(window, PLT_WM_USER, 0, 0));
    ASSERT_TRUE(PLTdestroyWindow(window));
}

TEST_F(PLTwindowThreads, PostedMessagesRunInOrderOnTheOwningThread) {
    // Needs no lock: the owning thread alone writes it, and the test reads it after join().
    std::vector<uint32_t> seen;
    std::atomic<uint32_t> handlerThread{0};
    WindowThread owner([&](uint32_t message, uint32_t word1, uint32_t) {
        if (message == PLT_WM_USER) {
            handlerThread = PLTgetCurrentThreadId();
            seen.push_back(word1);
        }
        return 0u;
    });
    for (uint32_t i = 1; i <= 5; ++i) {
        ASSERT_TRUE(PLTpostMessage(owner.window(), PLT_WM_USER, i, 0));
    }
    // Queued behind the five messages, so the loop handles all of them before it ends.
    ASSERT_TRUE(PLTpostMessage(owner.window(), PLT_WM_QUIT, 9, 0));
    EXPECT_EQ(9u, owner.join());
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5}), seen);
    EXPECT_NE(PLTgetCurrentThreadId(), handlerThread.load());
}

TEST_F(PLTwindowThreads, SendFromAnotherThreadWaitsForTheResult) {
    std::atomic<uint32_t> handlerThread{0};
    // The handler also runs when the window is destroyed at the thread's end, so what it refers to
    // is declared before the owner and outlives it.
    WindowThread owner([&](uint32_t message, uint32_t word1, uint32_t) {
        handlerThread = PLTgetCurrentThreadId();
        return message == PLT_WM_USER ? word1 * 2 : 0u;
    });
    uint32_t result = 0;
    // Returns only when the handler has run on the other thread, which gives 21 * 2 = 42.
    ASSERT_TRUE(PLTsendMessage(owner.window(), PLT_WM_USER, 21, 0, &result));
    EXPECT_EQ(42u, result);
    EXPECT_NE(PLTgetCurrentThreadId(), handlerThread.load());
    // Without this message the destructor of the owner would wait forever.
    PLTpostMessage(owner.window(), PLT_WM_QUIT, 0, 0);
}

TEST_F(PLTwindowThreads, ThreadsThatSendToEachOtherDoNotLockUp) {
    // main -> B(1) -> A(2) -> B(3): B answers 3 while it waits in its own send to A.
    std::atomic<uint32_t> windowOfB{0};
    WindowThread a([&](uint32_t message, uint32_t, uint32_t) {
        uint32_t result = 0;
        if (message == PLT_WM_USER + 2) {
            EXPECT_TRUE(PLTsendMessage(windowOfB, PLT_WM_USER + 3, 0, 0, &result));
            return result + 1;
        }
        return 0u;
    });
    WindowThread b([&](uint32_t message, uint32_t, uint32_t) {
        uint32_t result = 0;
        if (message == PLT_WM_USER + 1) {
            EXPECT_TRUE(PLTsendMessage(a.window(), PLT_WM_USER + 2, 0, 0, &result));
            return result + 1;
        }
        return message == PLT_WM_USER + 3 ? 7u : 0u;
    });
    // Set before the first send, so the handler never sees the initial zero.
    windowOfB = b.window();
    uint32_t result = 0;
    ASSERT_TRUE(PLTsendMessage(b.window(), PLT_WM_USER + 1, 0, 0, &result));
    // The innermost send returns 7, A adds 1 to make 8, and B adds 1 to make 9.
    EXPECT_EQ(9u, result);
    PLTpostMessage(a.window(), PLT_WM_QUIT, 0, 0);
    // Both quit messages are posted before either destructor starts to wait for its thread.
    PLTpostMessage(b.window(), PLT_WM_QUIT, 0, 0);
}

TEST_F(PLTwindowThreads, SendFailsWhenTheWindowIsDestroyedFirst) {
    // The owner, busy with a posted message, destroys the target before it takes the send; the
    // send fails whether it was queued before or after the window went.
    PLTevent* busy = PLTcreateEvent(true, false);
    PLTevent* go = PLTcreateEvent(true, false);
    std::atomic<uint32_t> target{0};
    std::atomic<uint32_t> keeper{0};
    WindowThread owner(std::vector<Handler>{[&](uint32_t message, uint32_t, uint32_t) {
                                                if (message == PLT_WM_USER) {
                                                    // From here until the other event is set, the owner
                                                    // is inside the handler and takes no messages, so
                                                    // the sender can't be answered.
                                                    PLTsetEvent(busy);
                                                    PLTwaitForEvent(go, PLT_INFINITE);
                                                    EXPECT_TRUE(PLTdestroyWindow(target));
                                                    // The target is gone by now, so the quit message
                                                    // goes to the second window, which exists for this
                                                    // purpose.
                                                    PLTpostMessage(keeper, PLT_WM_QUIT, 0, 0);
                                                }
                                                return 0u;
                                            },
                                            [](uint32_t, uint32_t, uint32_t) { return 0u; }});
    // Both handles are stored before the message that makes the handler read them is posted.
    target = owner.window(0);
    keeper = owner.window(1);
    ASSERT_TRUE(PLTpostMessage(target, PLT_WM_USER, 0, 0));
    ASSERT_EQ(PLT_WAIT_OBJECT_0, PLTwaitForEvent(busy, PLT_INFINITE));
    std::thread sender([&] {
        uint32_t result = 1;
        EXPECT_FALSE(PLTsendMessage(target, PLT_WM_USER + 1, 0, 0, &result));
        EXPECT_EQ(PLT_ERROR_INVALID_WINDOW_HANDLE, PLTlastError());
    });
    PLTsleep(20); // lets the send be queued most of the time; the result is the same either way
    PLTsetEvent(go);
    // Both threads have to end before the events they use are closed.
    sender.join();
    owner.join();
    PLTcloseEvent(busy);
    PLTcloseEvent(go);
}

TEST_F(PLTwindowThreads, SendFailsWhenTheOwningThreadEnds) {
    PLTevent* created = PLTcreateEvent(true, false);
    PLTevent* end = PLTcreateEvent(true, false);
    std::atomic<uint32_t> window{0};
    std::thread owner([&] {
        // The owner runs no loop, so a send that has been queued can end only when this thread
        // does.
        window = PLTcreateWindow(TestClass);
        PLTsetEvent(created);
        PLTwaitForEvent(end, PLT_INFINITE); // never takes its messages
    });
    PLTwaitForEvent(created, PLT_INFINITE);
    std::thread sender([&] {
        EXPECT_FALSE(PLTsendMessage(window, PLT_WM_USER, 0, 0, nullptr));
        EXPECT_EQ(PLT_ERROR_INVALID_WINDOW_HANDLE, PLTlastError());
    });
    // Gives the sender time to queue its message; if it comes later, the window is already gone
    // and the same error is expected.
    PLTsleep(20);
    PLTsetEvent(end);
    owner.join();
    sender.join();
    PLTcloseEvent(created);
    PLTcloseEvent(end);
}

TEST_F(PLTwindowThreads, WindowsOfAnEndedThreadAreGone) {
    std::atomic<uint32_t> window{0};
    // The thread ends without destroying its window. The handle must become invalid all the same,
    // and TearDown can then unregister the class.
    std::thread owner([&] { window = PLTcreateWindow(TestClass); });
    owner.join();
    EXPECT_FALSE(PLTisWindow(window));
    EXPECT_FALSE(PLTpostMessage(window, PLT_WM_USER, 0, 0));
    EXPECT_EQ(PLT_ERROR_INVALID_WINDOW_HANDLE, PLTlastError());
}

TEST_F(PLTwindowThreads, OnlyTheOwningThreadDestroysAWindow) {
    WindowThread owner([](uint32_t, uint32_t, uint32_t) { return 0u; });
    EXPECT_FALSE(PLTdestroyWindow(owner.window()));
    // A different error from that for an invalid handle: the window exists but belongs to another
    // thread, and the refused call leaves it intact.
    EXPECT_EQ(PLT_ERROR_ACCESS_DENIED, PLTlastError());
    EXPECT_TRUE(PLTisWindow(owner.window()));
    PLTpostMessage(owner.window(), PLT_WM_QUIT, 0, 0);
}

namespace {

// Reports each byte written to a pipe as a notification for one window.
class PipeSource : public PLTpollSource {
public:
    PipeSource(int descriptor, uint32_t window) : Descriptor(descriptor), Window(window) {}
    void collect(std::vector<pollfd>& descriptors) override {
        // Asks only for readability; what poll reports comes back through dispatch().
        descriptors.push_back(pollfd{Descriptor, POLLIN, 0});
    }
    void dispatch(const pollfd* descriptors, size_t count) override {
        // The count matches the single descriptor that collect() adds.
        ASSERT_EQ(1u, count);
        if (descriptors[0].revents & POLLIN) {
            unsigned char byte;
            // Takes one byte per call. Further bytes stay in the pipe and keep it readable for the
            // next poll.
            if (read(Descriptor, &byte, 1) == 1) {
                // A notification is taken even when the queue is full, so the byte just read isn't
                // lost. It travels as the first word.
                PLTqueueNotification(Window, PLT_WM_USER + 50, byte, 0);
            }
        }
    }

private:
    int Descriptor;
    uint32_t Window;
};

} // namespace

TEST_F(PLTwindowThreads, PollSourceEventsArriveThroughTheSameLoop) {
    int pipeEnds[2];
    ASSERT_EQ(0, pipe(pipeEnds));
    std::vector<uint32_t> seen;
    PLTevent* ready = PLTcreateEvent(true, false);
    std::atomic<uint32_t> window{0};
    std::thread owner([&] {
        window = createWindow([&](uint32_t message, uint32_t word1, uint32_t) {
            if (message == PLT_WM_USER + 50) {
                seen.push_back(word1);
                // Ask for the next byte only now, so that the order is fixed.
                if (word1 == 'a') {
                    const char next = 'b';
                    // Written from inside the handler, so this byte has to come back through poll
                    // and the same loop: 'a' causes 'b', and 'b' causes the quit message.
                    EXPECT_EQ(1, write(pipeEnds[1], &next, 1));
                } else {
                    PLTpostMessage(window, PLT_WM_QUIT, 0, 0);
                }
            }
            return 0u;
        });
        PipeSource source(pipeEnds[0], window);
        // Set on the thread that runs the loop, before the test is told to write the first byte.
        ASSERT_TRUE(PLTsetPollSource(&source));
        PLTsetEvent(ready);
        runLoop();
        // The source is a local of this thread's function, so it is taken out before it goes out
        // of scope.
        PLTsetPollSource(nullptr);
        PLTdestroyWindow(window);
    });
    PLTwaitForEvent(ready, PLT_INFINITE);
    const char first = 'a';
    ASSERT_EQ(1, write(pipeEnds[1], &first, 1));
    // After this the list can be read and the pipe closed, as nothing else uses them.
    owner.join();
    EXPECT_EQ((std::vector<uint32_t>{'a', 'b'}), seen);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    PLTcloseEvent(ready);
}
