// PLTtimerList.h - the deadlines of one thread's message queue.
//
// A thread's message wait also waits for the earliest of its timers: each is named by a window and
// an id, fires once when its deadline has passed, and is replaced when set again under the same
// name. The queue checks its list after each wait and queues PLT_WM_TIMER for every timer that is
// due. The list takes no lock: its queue's mutex guards it. Only the platform layer uses it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

class PLTtimerList {
public:
    using Clock = std::chrono::steady_clock;
    /// A timer's name: its window and its id.
    using Name = std::pair<uint32_t, uint32_t>;

    /// Sets the timer to fire once the milliseconds have passed from now, replacing its earlier
    /// deadline.
    void set(Name name, uint32_t milliseconds);
    /// Removes the timer; false when it was not set (or has fired).
    bool kill(Name name);
    /// Removes every timer of the window.
    void killWindow(uint32_t window);
    /// Removes every timer.
    void clear();
    /// How many milliseconds a wait may last before the earliest deadline (rounded up), capped by
    /// limit; limit (-1: no limit) when no timer is set.
    int timeout(int limit) const;
    /// Removes the timers whose deadlines have passed and appends their names, earliest first.
    void takeDue(std::vector<Name>& due);

private:
    std::map<Name, Clock::time_point> Deadlines;
    std::set<std::pair<Clock::time_point, Name>> Order;
};
