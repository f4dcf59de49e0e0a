// MTdispatcher.h - a thread's mailbox: a hidden window whose messages run onMessage on its thread.
//
// create() gives the object a hidden window that belongs to the calling thread. Every message
// posted or sent to it, from any thread, is handed to onMessage on that thread while it runs
// runMessageLoop(). Other threads hand work to the owner by posting a message number with two
// 32-bit words; stop() and postQuitMessage() end the owner's loop.
//
// create(), destroy(), runMessageLoop() and the destructor of an object that still has a window
// run on the owning thread; postMessage(), postQuitMessage(), sendMessage() and stop() are safe
// from any thread. Failures are thrown through COLthrowSystemError: the text, the place, then the
// system's message, with the system's error number as the code.
#pragma once

#include "MTstop.h"

#include <cstdint>
#include <memory>

class MTdispatcher : public MTstop {
public:
    /// The quit message: it ends runMessageLoop() with its first word as the exit code.
    static constexpr uint32_t QuitMessage = 18;

    /// No window yet.
    MTdispatcher();
    /// Destroys the window when there still is one (errors are dropped).
    ~MTdispatcher() override;

    MTdispatcher(const MTdispatcher&) = delete;
    MTdispatcher& operator=(const MTdispatcher&) = delete;

    /// Creates the hidden window on the calling thread, which owns it for its whole life. Throws
    /// "RegisterClassEx failed" or "CreateWindow failed".
    void create();
    /// Destroys the window; onMessage is not called for it again and messages still queued for it
    /// are dropped. Throws "Window handle was invalid" when there is no window (or it is gone),
    /// "::DestroyWindow has failed for an unknown reason" otherwise (as from a thread that does not
    /// own it); the object is without a window afterwards in every case.
    void destroy();
    /// The window's handle; 0 when there is none.
    uint32_t handle() const;

    /// Queues the message for the window and returns at once; any thread. Without a window, or when
    /// the window has gone, the message is dropped quietly (the object forgets the window). A full
    /// queue is tried four times, 50 ms apart, then "Unable to post message to thread" is thrown;
    /// other failures throw "PostMessage Failed".
    void postMessage(uint32_t message, uint32_t word1, uint32_t word2);
    /// Has the owning thread handle the message and returns onMessage's result (0 when there is no
    /// window); the caller waits until it has been handled. On the owning thread it calls
    /// onMessage at once.
    uint32_t sendMessage(uint32_t message, uint32_t word1, uint32_t word2);

    /// The handler, run on the owning thread. A non-zero result is the message's result; 0 leaves
    /// the message to the system's default handling. An error that escapes it is dropped and the
    /// message counts as handled with result 0.
    virtual uint32_t onMessage(uint32_t message, uint32_t word1, uint32_t word2);

    /// Handles messages for every window of the calling thread until a quit message arrives and
    /// returns its first word. Throws "GetMessage failed" when the thread's message queue cannot be
    /// made.
    static uint32_t runMessageLoop();

    /// Posts the quit message with the exit code to the window; does nothing without a window.
    void postQuitMessage(uint32_t exitCode);
    /// postQuitMessage(0).
    void stop() override;

private:
    friend class MTdispatcherWindowClass;
    /// Forgets the window: removes it from the window table and the window count, once, and clears
    /// the handle when it still names that window (a newer window from a later create() stays).
    void clearHandle(uint32_t window);

    struct Member;
    std::unique_ptr<Member> pMember;
};
