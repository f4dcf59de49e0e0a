// TEMrequestWorker.h - the web server's worker thread: it makes the answers to page requests.
//
// Rendering a page may take seconds (a form that restarts KOVA MS), and the network thread that
// reads the requests also carries every LLP connection of the process. So the request handler
// queues its request here and returns; the worker answers the requests one at a time, in the
// order they were queued (so forms and the configuration see one writer from the web side), and
// the handler hands the answer back to its connection. A queued handler is held in use
// (NETsocket::addUsage), so a connection that closes meanwhile is deleted only once the worker
// is done with it.
#pragma once

#include <cstdint>
#include <memory>

class TEMrequestHandler;

class TEMrequestWorker {
public:
    /// No thread yet: it starts with the first request.
    TEMrequestWorker();
    /// stop.
    ~TEMrequestWorker();
    TEMrequestWorker(const TEMrequestWorker&) = delete;
    TEMrequestWorker& operator=(const TEMrequestWorker&) = delete;

    /// Queues the handler, holding it in use until its answer is made or dropped; the worker
    /// calls its answerQueuedRequest. Any thread. False, and nothing held, once stopped; throws
    /// std::system_error when the thread cannot start (nothing held either).
    bool queue(TEMrequestHandler* handler);
    /// Waits for the request under way, drops the queued ones and ends the thread; from then on
    /// nothing is queued. Not from the worker itself. Again, it does nothing.
    void stop();

private:
    /// The worker thread's loop.
    void run();

    struct Member;
    std::unique_ptr<Member> pMember;
};
