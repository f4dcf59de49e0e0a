// PLTwindow.cpp - hidden windows and their per-thread message queues.
//
// Each thread that uses windows has one queue: a mutex, the posted messages in arrival order, the
// messages sent to it from other threads, its timers, and an eventfd that wakes its poll(). Lock
// order: the window table first, then a queue; no lock is held while a procedure runs.
#include "PLTwindow.h"
#include "PLTmessageQueue.h"

#include "PLTcurrentThread.h"
#include "PLTerror.h"
#include "PLThandle.h"
#include "PLTtimerList.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>

namespace {

struct Queue;

// A message sent across threads: the sender waits in its own queue until Done, which the owner of
// the window sets under the sender's queue lock.
struct SentMessage {
    PLTmessage Message;
    std::shared_ptr<Queue> Sender;
    uint32_t Result = 0;
    bool Delivered = false;
    bool Done = false;
};

struct Queue {
    std::mutex Mutex;
    std::deque<PLTmessage> Posted;
    std::deque<std::shared_ptr<SentMessage>> Sent;
    PLTtimerList Timers;
    bool Closed = false; // the owning thread has ended
    int WakeDescriptor = -1;
    // Touched by the owning thread only.
    PLTpollSource* Source = nullptr;
    std::vector<pollfd> Descriptors; // of the current wait, kept to spare an allocation per wait
    unsigned TakenSincePoll = 0;

    ~Queue() {
        if (WakeDescriptor >= 0) {
            close(WakeDescriptor);
        }
    }
    void wake() const {
        const uint64_t one = 1;
        // Only a counter overflow fails, and then the descriptor is readable anyway.
        [[maybe_unused]] ssize_t written = write(WakeDescriptor, &one, sizeof one);
    }
    void drain() const {
        uint64_t count;
        [[maybe_unused]] ssize_t got = read(WakeDescriptor, &count, sizeof count);
    }
};

struct WindowClass {
    PLTwindowProcedure Procedure = nullptr;
    uint32_t Windows = 0;
};

struct Window {
    std::shared_ptr<Queue> Owner;
    uint32_t OwnerThreadId = 0;
    PLTwindowProcedure Procedure = nullptr;
    std::string ClassName;
    bool Destroying = false;
};

struct WindowTable {
    std::mutex Mutex;
    std::unordered_map<std::string, WindowClass> Classes;
    std::unordered_map<uint32_t, Window> Windows;
};

// Never destroyed: threads still running at exit may post or end after static destruction.
WindowTable& table() {
    static WindowTable* Table = new WindowTable;
    return *Table;
}

// Caller holds the table lock. Sets 1400 when the window does not exist.
Window* findWindow(WindowTable& windows, uint32_t window) {
    auto found = windows.Windows.find(window);
    if (found == windows.Windows.end()) {
        PLTsetLastError(PLT_ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return &found->second;
}

void complete(const std::shared_ptr<SentMessage>& sent, uint32_t result, bool delivered) {
    {
        std::lock_guard<std::mutex> lock(sent->Sender->Mutex);
        sent->Result = result;
        sent->Delivered = delivered;
        sent->Done = true;
    }
    sent->Sender->wake();
}

void completeUndelivered(std::deque<std::shared_ptr<SentMessage>>& dropped) {
    for (const auto& sent : dropped) {
        complete(sent, 0, false);
    }
}

// Removes the queue's windows and fails the sends still waiting on it; runs as its thread ends.
void closeQueue(const std::shared_ptr<Queue>& queue) {
    std::deque<std::shared_ptr<SentMessage>> dropped;
    {
        WindowTable& windows = table();
        std::lock_guard<std::mutex> tableLock(windows.Mutex);
        for (auto it = windows.Windows.begin(); it != windows.Windows.end();) {
            if (it->second.Owner == queue) {
                auto windowClass = windows.Classes.find(it->second.ClassName);
                if (windowClass != windows.Classes.end()) {
                    --windowClass->second.Windows;
                }
                PLTreleaseHandle(it->first);
                it = windows.Windows.erase(it);
            } else {
                ++it;
            }
        }
        std::lock_guard<std::mutex> queueLock(queue->Mutex);
        queue->Closed = true;
        queue->Posted.clear();
        queue->Timers.clear();
        dropped.swap(queue->Sent);
    }
    completeUndelivered(dropped);
}

struct QueueHolder {
    std::shared_ptr<Queue> Held;
    ~QueueHolder();
};

thread_local QueueHolder ThisThread;
// The calling thread's queue as a plain pointer, which stays readable while the thread ends.
thread_local Queue* ThisQueue = nullptr;

QueueHolder::~QueueHolder() {
    ThisQueue = nullptr;
    if (Held) {
        closeQueue(Held);
    }
}

// The calling thread's queue, made on first use; null (last error set) when no eventfd is left.
std::shared_ptr<Queue> ownQueue() {
    if (!ThisThread.Held) {
        auto queue = std::make_shared<Queue>();
        queue->WakeDescriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (queue->WakeDescriptor < 0) {
            PLTsetLastErrorFromErrno(errno);
            return nullptr;
        }
        ThisQueue = queue.get();
        ThisThread.Held = std::move(queue);
    }
    return ThisThread.Held;
}

// Runs a message another thread sent to one of this thread's windows and releases the sender,
// also when the procedure throws.
void handleSent(const std::shared_ptr<SentMessage>& sent) {
    PLTwindowProcedure procedure = nullptr;
    {
        WindowTable& windows = table();
        std::lock_guard<std::mutex> lock(windows.Mutex);
        if (Window* window = findWindow(windows, sent->Message.window)) {
            procedure = window->Procedure;
        }
    }
    if (!procedure) {
        complete(sent, 0, false);
        return;
    }
    uint32_t result = 0;
    try {
        const PLTmessage& m = sent->Message;
        result = procedure(m.window, m.message, m.word1, m.word2);
    } catch (...) {
        complete(sent, 0, true);
        throw;
    }
    complete(sent, result, true);
}

// Takes one message sent to this thread, if any, and handles it.
bool handleOneSent(Queue& queue) {
    std::shared_ptr<SentMessage> sent;
    {
        std::lock_guard<std::mutex> lock(queue.Mutex);
        if (queue.Sent.empty()) {
            return false;
        }
        sent = std::move(queue.Sent.front());
        queue.Sent.pop_front();
    }
    handleSent(sent);
    return true;
}

// One wait in poll() on the queue's eventfd, the poll source's descriptor and the earliest timer;
// timeout in ms, -1 for none. Timers that are due afterwards are queued as PLT_WM_TIMER.
void waitOnce(Queue& queue, int timeout, bool withSource) {
    PLTpollSource* source = withSource ? queue.Source : nullptr;
    {
        std::lock_guard<std::mutex> lock(queue.Mutex);
        timeout = queue.Timers.timeout(timeout);
    }
    if (source && source->waitsItself()) {
        queue.TakenSincePoll = 0;
        if (source->wait(queue.WakeDescriptor, timeout)) {
            queue.drain();
        }
    } else {
        std::vector<pollfd>& descriptors = queue.Descriptors;
        descriptors.clear();
        descriptors.push_back(pollfd{queue.WakeDescriptor, POLLIN, 0});
        if (source) {
            source->collect(descriptors);
        }
        const int ready = poll(descriptors.data(), descriptors.size(), timeout);
        // After EINTR the caller looks at its queue again and comes back.
        if (ready > 0 && descriptors[0].revents) {
            queue.drain();
        }
        if (source && ready >= 0) {
            queue.TakenSincePoll = 0;
            source->dispatch(descriptors.data() + 1, descriptors.size() - 1);
        }
    }
    std::vector<PLTtimerList::Name> due;
    std::lock_guard<std::mutex> lock(queue.Mutex);
    queue.Timers.takeDue(due);
    for (const PLTtimerList::Name& name : due) {
        queue.Posted.push_back(PLTmessage{name.first, PLT_WM_TIMER, name.second, 0});
    }
}

// Queues a message; limited: fail with last error 0 on a full queue.
bool enqueue(uint32_t window, const PLTmessage& message, bool limited) {
    std::shared_ptr<Queue> owner;
    {
        WindowTable& windows = table();
        std::lock_guard<std::mutex> tableLock(windows.Mutex);
        Window* entry = findWindow(windows, window);
        if (!entry) {
            return false;
        }
        owner = entry->Owner;
        std::lock_guard<std::mutex> queueLock(owner->Mutex);
        if (limited && owner->Posted.size() >= PLT_MESSAGE_QUEUE_LIMIT) {
            PLTsetLastError(PLT_ERROR_SUCCESS);
            return false;
        }
        owner->Posted.push_back(message);
    }
    // A thread looks at its own queue before it waits again: a post to itself needs no wake-up.
    if (owner.get() != ThisQueue) {
        owner->wake();
    }
    return true;
}

bool invalidArgument() {
    PLTsetLastErrorFromErrno(EINVAL);
    return false;
}

// After a poll source has been left out for this many messages in a row, it is polled without
// waiting, so a busy queue cannot hold socket events back.
constexpr unsigned PollSourceEvery = 32;

} // namespace

bool PLTregisterWindowClass(const char* className, PLTwindowProcedure procedure) {
    if (!className || !procedure) {
        return invalidArgument();
    }
    WindowTable& windows = table();
    std::lock_guard<std::mutex> lock(windows.Mutex);
    if (windows.Classes.count(className)) {
        PLTsetLastError(PLT_ERROR_CLASS_ALREADY_EXISTS);
        return false;
    }
    windows.Classes[className].Procedure = procedure;
    return true;
}

bool PLTunregisterWindowClass(const char* className) {
    if (!className) {
        return invalidArgument();
    }
    WindowTable& windows = table();
    std::lock_guard<std::mutex> lock(windows.Mutex);
    auto found = windows.Classes.find(className);
    if (found == windows.Classes.end()) {
        return invalidArgument();
    }
    if (found->second.Windows != 0) {
        PLTsetLastErrorFromErrno(EBUSY);
        return false;
    }
    windows.Classes.erase(found);
    return true;
}

uint32_t PLTcreateWindow(const char* className) {
    if (!className) {
        invalidArgument();
        return 0;
    }
    std::shared_ptr<Queue> queue = ownQueue();
    if (!queue) {
        return 0;
    }
    WindowTable& windows = table();
    std::lock_guard<std::mutex> lock(windows.Mutex);
    auto windowClass = windows.Classes.find(className);
    if (windowClass == windows.Classes.end()) {
        invalidArgument();
        return 0;
    }
    const uint32_t handle = PLTnewHandle();
    if (!handle) {
        return 0;
    }
    Window& window = windows.Windows[handle];
    window.Owner = queue;
    window.OwnerThreadId = PLTgetCurrentThreadId();
    window.Procedure = windowClass->second.Procedure;
    window.ClassName = className;
    ++windowClass->second.Windows;
    return handle;
}

bool PLTdestroyWindow(uint32_t window) {
    std::shared_ptr<Queue> queue = ThisThread.Held;
    WindowTable& windows = table();
    PLTwindowProcedure procedure;
    {
        std::lock_guard<std::mutex> lock(windows.Mutex);
        Window* entry = findWindow(windows, window);
        if (!entry || entry->Destroying) {
            PLTsetLastError(PLT_ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        if (entry->Owner != queue) {
            PLTsetLastError(PLT_ERROR_ACCESS_DENIED);
            return false;
        }
        entry->Destroying = true;
        procedure = entry->Procedure;
    }
    // The window goes whatever its last message does.
    struct Remove {
        WindowTable& Windows;
        Queue& Owner;
        uint32_t Handle;
        ~Remove() {
            std::deque<std::shared_ptr<SentMessage>> dropped;
            {
                std::lock_guard<std::mutex> tableLock(Windows.Mutex);
                auto found = Windows.Windows.find(Handle);
                if (found == Windows.Windows.end()) {
                    return;
                }
                auto windowClass = Windows.Classes.find(found->second.ClassName);
                if (windowClass != Windows.Classes.end()) {
                    --windowClass->second.Windows;
                }
                Windows.Windows.erase(found);
                PLTreleaseHandle(Handle);
                std::lock_guard<std::mutex> queueLock(Owner.Mutex);
                Owner.Timers.killWindow(Handle);
                auto& posted = Owner.Posted;
                posted.erase(std::remove_if(posted.begin(), posted.end(),
                                            [this](const PLTmessage& m) { return m.window == Handle; }),
                             posted.end());
                auto& sent = Owner.Sent;
                for (auto it = sent.begin(); it != sent.end();) {
                    if ((*it)->Message.window == Handle) {
                        dropped.push_back(std::move(*it));
                        it = sent.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            completeUndelivered(dropped);
        }
    } remove{windows, *queue, window};
    procedure(window, PLT_WM_NCDESTROY, 0, 0);
    return true;
}

bool PLTisWindow(uint32_t window) {
    WindowTable& windows = table();
    std::lock_guard<std::mutex> lock(windows.Mutex);
    return windows.Windows.count(window) != 0;
}

uint32_t PLTgetWindowThreadId(uint32_t window) {
    WindowTable& windows = table();
    std::lock_guard<std::mutex> lock(windows.Mutex);
    const Window* entry = findWindow(windows, window);
    return entry ? entry->OwnerThreadId : 0;
}

bool PLTpostMessage(uint32_t window, uint32_t message, uint32_t word1, uint32_t word2) {
    return enqueue(window, PLTmessage{window, message, word1, word2}, true);
}

bool PLTqueueNotification(uint32_t window, uint32_t message, uint32_t word1, uint32_t word2) {
    return enqueue(window, PLTmessage{window, message, word1, word2}, false);
}

namespace {

// The queue of the window, or null with 1400.
std::shared_ptr<Queue> windowQueue(uint32_t window) {
    WindowTable& windows = table();
    std::lock_guard<std::mutex> lock(windows.Mutex);
    Window* entry = findWindow(windows, window);
    return entry ? entry->Owner : nullptr;
}

} // namespace

bool PLTsetTimer(uint32_t window, uint32_t id, uint32_t milliseconds) {
    std::shared_ptr<Queue> owner = windowQueue(window);
    if (!owner) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(owner->Mutex);
        owner->Timers.set(PLTtimerList::Name(window, id), milliseconds);
    }
    // The owning thread computes its wait afresh only when it wakes.
    if (owner.get() != ThisQueue) {
        owner->wake();
    }
    return true;
}

bool PLTkillTimer(uint32_t window, uint32_t id) {
    std::shared_ptr<Queue> owner = windowQueue(window);
    if (!owner) {
        return false;
    }
    std::lock_guard<std::mutex> lock(owner->Mutex);
    if (!owner->Timers.kill(PLTtimerList::Name(window, id))) {
        PLTsetLastErrorFromErrno(ENOENT);
        return false;
    }
    return true;
}

bool PLTsendMessage(uint32_t window, uint32_t message, uint32_t word1, uint32_t word2, uint32_t* result) {
    std::shared_ptr<Queue> self = ownQueue();
    if (!self) {
        return false;
    }
    auto sent = std::make_shared<SentMessage>();
    sent->Message = PLTmessage{window, message, word1, word2};
    sent->Sender = self;
    PLTwindowProcedure direct = nullptr;
    std::shared_ptr<Queue> owner;
    {
        WindowTable& windows = table();
        std::lock_guard<std::mutex> tableLock(windows.Mutex);
        Window* entry = findWindow(windows, window);
        if (!entry) {
            return false;
        }
        if (entry->Owner == self) {
            direct = entry->Procedure;
        } else {
            owner = entry->Owner;
            std::lock_guard<std::mutex> queueLock(owner->Mutex);
            owner->Sent.push_back(sent);
        }
    }
    if (direct) {
        const uint32_t value = direct(window, message, word1, word2);
        if (result) {
            *result = value;
        }
        return true;
    }
    owner->wake();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(self->Mutex);
            if (sent->Done) {
                break;
            }
        }
        if (!handleOneSent(*self)) {
            waitOnce(*self, -1, false);
        }
    }
    if (!sent->Delivered) {
        PLTsetLastError(PLT_ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (result) {
        *result = sent->Result;
    }
    return true;
}

int PLTgetMessage(PLTmessage* message) {
    std::shared_ptr<Queue> self = ownQueue();
    if (!self || !message) {
        if (self) {
            invalidArgument();
        }
        return -1;
    }
    for (;;) {
        if (handleOneSent(*self)) {
            continue;
        }
        bool pollFirst = false;
        {
            std::lock_guard<std::mutex> lock(self->Mutex);
            if (!self->Posted.empty()) {
                if (self->Source && ++self->TakenSincePoll > PollSourceEvery) {
                    pollFirst = true;
                } else {
                    *message = self->Posted.front();
                    self->Posted.pop_front();
                    return message->message == PLT_WM_QUIT ? 0 : 1;
                }
            }
        }
        waitOnce(*self, pollFirst ? 0 : -1, true);
    }
}

uint32_t PLTdispatchMessage(const PLTmessage& message) {
    PLTwindowProcedure procedure;
    {
        WindowTable& windows = table();
        std::lock_guard<std::mutex> lock(windows.Mutex);
        Window* entry = findWindow(windows, message.window);
        if (!entry) {
            return 0;
        }
        procedure = entry->Procedure;
    }
    return procedure(message.window, message.message, message.word1, message.word2);
}

uint32_t PLTdefWindowProc(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

bool PLTsetPollSource(PLTpollSource* source) {
    std::shared_ptr<Queue> self = ownQueue();
    if (!self) {
        return false;
    }
    self->Source = source;
    self->TakenSincePoll = 0;
    return true;
}
