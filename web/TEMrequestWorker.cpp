// TEMrequestWorker.cpp - the web server's worker thread: it makes the answers to page requests.
#include "TEMrequestWorker.h"

#include "TEMrequestHandler.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct TEMrequestWorker::Member {
    std::mutex Lock;
    std::condition_variable Queued;
    /// Each held in use; under Lock.
    std::deque<TEMrequestHandler*> Handlers;
    bool Stopping = false;
    std::thread Worker;
};

TEMrequestWorker::TEMrequestWorker() : pMember(new Member) {}

TEMrequestWorker::~TEMrequestWorker() { stop(); }

bool TEMrequestWorker::queue(TEMrequestHandler* handler) {
    Member& m = *pMember;
    std::lock_guard<std::mutex> locked(m.Lock);
    if (m.Stopping) {
        return false;
    }
    if (!m.Worker.joinable()) {
        m.Worker = std::thread([this] { run(); });
    }
    handler->addUsage();
    m.Handlers.push_back(handler);
    m.Queued.notify_one();
    return true;
}

void TEMrequestWorker::stop() {
    Member& m = *pMember;
    std::deque<TEMrequestHandler*> dropped;
    {
        std::lock_guard<std::mutex> locked(m.Lock);
        m.Stopping = true;
        dropped.swap(m.Handlers);
    }
    m.Queued.notify_one();
    if (m.Worker.joinable()) {
        m.Worker.join();
    }
    // Released outside the lock: a connection closed meanwhile deletes itself here.
    for (TEMrequestHandler* handler : dropped) {
        handler->releaseUsage();
    }
}

void TEMrequestWorker::run() {
    Member& m = *pMember;
    for (;;) {
        TEMrequestHandler* handler;
        {
            std::unique_lock<std::mutex> locked(m.Lock);
            m.Queued.wait(locked, [&m] { return m.Stopping || !m.Handlers.empty(); });
            if (m.Stopping) {
                return;
            }
            handler = m.Handlers.front();
            m.Handlers.pop_front();
        }
        // As a handler of the connection: whoever lets it go waits for the answer under way.
        handler->enterHandler();
        try {
            handler->answerQueuedRequest();
        } catch (...) {
            // The handler answers its own failures; nothing may end the worker.
        }
        handler->leaveHandler();
        handler->releaseUsage();
    }
}
