// Tests of MTdispatcher: windows, posting, sending and the message loop.
#include "MTdispatcher.h"
#include "MTstickyEvent.h"
#include "MTthread.h"

#include "COLerror.h"

#include "PLTwindow.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives MTdispatcher through creating a window, posting and sending to it, running the loop and
// destroying the window. TestDispatcher notes each message it gets and lets a test supply the
// answer. LoopThread owns the window on a second thread while the test's thread posts or sends.
// The window has to exist before anything is posted, and the loop has to be ended by a quit
// message or stop() before the thread can be joined. The single-threaded tests create, post and
// loop on the test's own thread.
const uint32_t UserMessage = 0x400;

class TestDispatcher : public MTdispatcher {
public:
    using Handler = std::function<uint32_t(uint32_t message, uint32_t word1, uint32_t word2)>;
    explicit TestDispatcher(Handler handler = nullptr) : OnMessage(std::move(handler)) {}
    // The message is recorded before the handler runs, so it is kept even if the handler throws.
    // Without a handler the answer is 0.
    uint32_t onMessage(uint32_t message, uint32_t word1, uint32_t word2) override {
        Seen.push_back(message);
        return OnMessage ? OnMessage(message, word1, word2) : 0;
    }
    Handler OnMessage;
    std::vector<uint32_t> Seen; // touched on the owning thread only
};

// Runs a dispatcher's window on a thread of its own: create, (wait for Go,) loop, destroy.
class LoopThread {
public:
    // Returns only after the window exists, so a test can post or send straight away. With
    // waitForGo the thread stays parked between creating the window and entering the loop.
    explicit LoopThread(MTdispatcher& dispatcher, bool waitForGo = false) {
        if (!waitForGo) {
            // Go is sticky, so signalling it before the thread exists is enough: the later wait
            // returns at once.
            Go.signal();
        }
        Thread = std::thread([this, &dispatcher] {
            // A window belongs to the thread that creates it, so create, loop and destroy all have
            // to run here.
            dispatcher.create();
            Created.signal();
            Go.wait();
            ExitCode = MTdispatcher::runMessageLoop();
            // A test may already have made the dispatcher let go of its window. destroy() would
            // then throw, and an exception leaving a std::thread ends the process.
            if (dispatcher.handle()) {
                dispatcher.destroy();
            }
        });
        Created.wait();
    }
    ~LoopThread() {
        // join() may have been called already, and joining twice throws. This only waits and does
        // not end the loop, so a test that forgets to stop the dispatcher hangs here.
        if (Thread.joinable()) {
            Thread.join();
        }
    }
    uint32_t join() {
        Thread.join();
        // Written by the loop's thread and read only after the join, so it needs no lock.
        return ExitCode;
    }
    MTstickyEvent Created;
    MTstickyEvent Go;

private:
    uint32_t ExitCode = 0;
    std::thread Thread;
};

// The description of the error that the call throws, and its code.
template <class Call>
std::pair<std::string, uint32_t> errorOf(Call call) {
    try {
        call();
    } catch (const COLerror& error) {
        return {error.Description(), error.Code()};
    }
    return {"no error", 0};
}

bool startsWith(const std::string& text, const std::string& prefix) {
    // A text shorter than the prefix simply compares as different.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// True while the dispatcher window class is registered.
bool classRegistered() {
    // Probes by registering the name itself: success means it was free. That registration is
    // undone at once, or the next create() would find the name taken.
    if (PLTregisterWindowClass("MTdispatcherWindow", PLTdefWindowProc)) {
        PLTunregisterWindowClass("MTdispatcherWindow");
        return false;
    }
    return true;
}

} // namespace

TEST(MTdispatcherThreads, PostedMessageRunsOnTheOwnerOnlyWhenItsLoopRuns) {
    std::atomic<uint32_t> handledOn{0};
    MTstickyEvent handled;
    TestDispatcher dispatcher([&](uint32_t message, uint32_t word1, uint32_t word2) {
        if (message == UserMessage && word1 == 1 && word2 == 2) {
            // Stored before the signal, so the value is there when the waiting test goes on.
            handledOn = MTthread::currentThread().threadId();
            handled.signal();
        }
        return 0u;
    });
    LoopThread owner(dispatcher, true);
    dispatcher.postMessage(UserMessage, 1, 2);
    EXPECT_FALSE(handled.wait(50)); // queued, not handled: the owner is not in its loop yet
    owner.Go.signal();
    EXPECT_TRUE(handled.wait(MTthread::Infinite));
    EXPECT_NE(MTthread::currentThread().threadId(), handledOn.load());
    dispatcher.postQuitMessage(7);
    EXPECT_EQ(7u, owner.join());
    // The owner destroys the window after its loop, and join() has waited for that.
    EXPECT_EQ(0u, dispatcher.handle());
}

TEST(MTdispatcherThreads, StopEndsTheLoopWithZero) {
    TestDispatcher dispatcher;
    LoopThread owner(dispatcher);
    dispatcher.stop();
    EXPECT_EQ(0u, owner.join());
}

TEST(MTdispatcherThreads, SendReturnsTheResultAndSurvivesThrowingHandlers) {
    TestDispatcher dispatcher([](uint32_t message, uint32_t word1, uint32_t) -> uint32_t {
        switch (message) {
        case UserMessage:
            return word1;
        case UserMessage + 1:
            // A COLerror and a plain int are both thrown, since neither kind may escape into the
            // loop. The sender gets 0 for each.
            throw COLerror("handler failed", 1);
        case UserMessage + 2:
            throw 42;
        default:
            return 0;
        }
    });
    LoopThread owner(dispatcher);
    struct Case {
        uint32_t message;
        uint32_t word1;
        uint32_t expected;
    } cases[] = {
        {UserMessage, 5, 5},     {UserMessage, 0, 0}, // 0: the default handling answers, with 0
        {UserMessage + 1, 5, 0}, {UserMessage + 2, 5, 0}, {UserMessage, 9, 9}, // the loop is still running
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, dispatcher.sendMessage(c.message, c.word1, 0)) << c.message;
    }
    dispatcher.stop();
    owner.join();
    EXPECT_EQ(0u, dispatcher.sendMessage(UserMessage, 5, 0)); // no window
}

TEST(MTdispatcherThreads, PostToAWindowGoneBehindItsBackIsQuiet) {
    TestDispatcher dispatcher;
    // The window's thread ends without destroying it: the system takes the window away.
    std::thread owner([&] { dispatcher.create(); });
    owner.join();
    // The object has not been told that its window is gone. The next post discovers it, clears the
    // handle and reports no error; later calls find no window and do nothing.
    ASSERT_NE(0u, dispatcher.handle());
    dispatcher.postMessage(UserMessage, 0, 0);
    EXPECT_EQ(0u, dispatcher.handle());
    dispatcher.postMessage(UserMessage, 0, 0);
    dispatcher.postQuitMessage(1);
}

TEST(MTdispatcherThreads, DestroyFromAnotherThreadFailsAndLetsGoOfTheWindow) {
    TestDispatcher dispatcher;
    LoopThread owner(dispatcher);
    // Kept aside because destroy() clears the handle even when it fails, and the checks below
    // still need it.
    const uint32_t window = dispatcher.handle();
    auto error = errorOf([&] { dispatcher.destroy(); });
    EXPECT_TRUE(startsWith(error.first, "::DestroyWindow has failed for an unknown reason on line "))
        << error.first;
    EXPECT_EQ(5u, error.second);
    EXPECT_EQ(0u, dispatcher.handle());
    // The window is left to its thread and no longer reaches the object; ending its loop takes a
    // quit message posted past the dispatcher.
    EXPECT_TRUE(PLTisWindow(window));
    ASSERT_TRUE(PLTpostMessage(window, MTdispatcher::QuitMessage, 3, 0));
    // The first word of the quit message becomes the loop's result.
    EXPECT_EQ(3u, owner.join());
    EXPECT_FALSE(PLTisWindow(window)); // gone with its thread
}

TEST(MTdispatcher, DispatchersOfOneThreadShareOneClassRegistration) {
    TestDispatcher first, second;
    first.create();
    second.create();
    EXPECT_NE(first.handle(), second.handle());
    EXPECT_TRUE(classRegistered());
    first.destroy();
    EXPECT_EQ(0u, first.handle());
    // The registration lasts as long as one window on this thread remains: the first destroy()
    // leaves it in place, the second removes it.
    EXPECT_TRUE(classRegistered());
    second.destroy();
    EXPECT_FALSE(classRegistered());

    // A destroyed window can be made again.
    first.create();
    EXPECT_NE(0u, first.handle());
    EXPECT_TRUE(classRegistered());
    first.destroy();
}

TEST(MTdispatcher, DestroyRunsNoHandlerAndDropsQueuedMessages) {
    TestDispatcher dispatcher;
    // Both windows use this thread's queue. The keeper lets the loop run and end after the other
    // window is gone, so a message that outlived its window would be handed out and noticed.
    TestDispatcher keeper;
    dispatcher.create();
    keeper.create();
    dispatcher.postMessage(UserMessage, 0, 0);
    dispatcher.destroy();
    EXPECT_EQ(0u, dispatcher.handle());
    dispatcher.postMessage(UserMessage, 0, 0); // without a window: dropped
    keeper.postMessage(UserMessage, 0, 0);
    keeper.postQuitMessage(4);
    EXPECT_EQ(4u, MTdispatcher::runMessageLoop());
    EXPECT_TRUE(dispatcher.Seen.empty()); // neither the queued message nor WM_NCDESTROY
    // The quit message is missing from the list too: it ends the loop without reaching onMessage.
    EXPECT_EQ(std::vector<uint32_t>{UserMessage}, keeper.Seen);
}

TEST(MTdispatcher, DestroyWithoutAWindowFails) {
    TestDispatcher dispatcher;
    dispatcher.create();
    dispatcher.destroy();
    auto error = errorOf([&] { dispatcher.destroy(); });
    EXPECT_TRUE(startsWith(error.first, "Window handle was invalid on line ")) << error.first;
    // The description ends with the system's text, which is 24 characters including CR LF. The
    // line number before it is not compared, so moving code does not break the test.
    EXPECT_EQ("Invalid window handle.\r\n", error.first.substr(error.first.size() - 24));
    EXPECT_EQ(1400u, error.second);
}

TEST(MTdispatcher, SendOnTheOwningThreadCallsOnMessageAtOnce) {
    TestDispatcher dispatcher([](uint32_t, uint32_t word1, uint32_t word2) { return word1 + word2; });
    dispatcher.create();
    // No loop is running here, so a send that went through the queue would have nobody to answer
    // it.
    EXPECT_EQ(7u, dispatcher.sendMessage(UserMessage, 3, 4));
    dispatcher.destroy();
}

TEST(MTdispatcher, FullQueueIsTriedFourTimesThenFails) {
    TestDispatcher dispatcher;
    dispatcher.create();
    // Nobody takes the messages of this thread's queue while it posts.
    for (uint32_t i = 0; i < PLT_MESSAGE_QUEUE_LIMIT; ++i) {
        // Fills the queue exactly to its limit. Each of these posts must succeed, since an error
        // here would end the test before the one that is expected to fail.
        dispatcher.postMessage(UserMessage, i, 0);
    }
    auto error = errorOf([&] { dispatcher.postMessage(UserMessage, 0, 0); });
    EXPECT_TRUE(startsWith(error.first, "Unable to post message to thread on line ")) << error.first;
    EXPECT_EQ(0u, error.second);
    // Unlike a post to a vanished window, a full queue raises an error and leaves the handle
    // alone.
    EXPECT_NE(0u, dispatcher.handle());
    dispatcher.destroy();
}

// Quitting, stopping and posting are quiet without a window, whereas destroy() throws.
TEST(MTdispatcher, QuitWithoutAWindowDoesNothing) {
    TestDispatcher dispatcher;
    dispatcher.postQuitMessage(1);
    dispatcher.stop();
    EXPECT_EQ(0u, dispatcher.handle());
    EXPECT_NO_THROW(dispatcher.postMessage(UserMessage, 0, 0));
}
