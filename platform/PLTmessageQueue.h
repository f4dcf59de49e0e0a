// PLTmessageQueue.h - what the platform's socket layer adds to a thread's message queue.
//
// The thread that owns the sockets waits for socket readiness in the same poll() in which
// PLTgetMessage waits for posted messages. It installs a poll source on itself; before each wait
// the source names its descriptors, and after the wait it turns what happened into notifications
// queued behind the messages already waiting, so that the thread's windows see socket events and
// posted requests in the order in which they arrived. The socket layer names one descriptor, an
// epoll set whose registrations persist, so a wait costs the same however many sockets are idle.
// Only the platform layer uses this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <vector>

/// Descriptors that a thread's message wait also watches.
class PLTpollSource {
public:
    virtual ~PLTpollSource() = default;
    /// Appends the descriptors to watch; called on the owning thread before each wait.
    virtual void collect(std::vector<pollfd>& descriptors) = 0;
    /// Called after each wait with the descriptors collect appended, their revents filled in;
    /// queues its notifications with PLTqueueNotification. Runs on the owning thread, no lock held.
    virtual void dispatch(const pollfd* descriptors, size_t count) = 0;
    /// Whether the source does the whole wait itself (wait); collect and dispatch are then not
    /// called. False here.
    virtual bool waitsItself() const { return false; }
    /// Waits up to timeout ms (-1: no limit) for its own events and for the wake descriptor (the
    /// queue's eventfd) to become readable, and queues its notifications; returns whether the wake
    /// descriptor is readable (the caller drains it). One system call per wake-up, where poll and
    /// dispatch take two. Runs on the owning thread, no lock held. Not called here.
    virtual bool wait(int wakeDescriptor, int timeout) {
        (void)wakeDescriptor;
        (void)timeout;
        return false;
    }
};

/// Installs the poll source on the calling thread's queue (null removes it). The source must stay
/// alive until it is removed or the thread ends. False when the queue cannot be made.
bool PLTsetPollSource(PLTpollSource* source);

/// Queues a notification for the window as PLTpostMessage does, but a full queue still takes it:
/// readiness reports must not be lost. Fails with 1400 when the window does not exist.
bool PLTqueueNotification(uint32_t window, uint32_t message, uint32_t word1, uint32_t word2);
