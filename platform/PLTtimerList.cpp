// PLTtimerList.cpp - the deadlines of one thread's message queue.
#include "PLTtimerList.h"

#include <climits>

// Deadlines finds a timer by name and Order by time, and a set timer has one entry in both. The
// kill comes first because emplace would keep an old entry in Deadlines while Order gained a
// second one.
void PLTtimerList::set(Name name, uint32_t milliseconds) {
    kill(name);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    Deadlines.emplace(name, deadline);
    Order.emplace(deadline, name);
}

bool PLTtimerList::kill(Name name) {
    auto found = Deadlines.find(name);
    if (found == Deadlines.end()) {
        return false;
    }
    // The key is rebuilt from the stored deadline, so this must come before found is erased.
    Order.erase(std::make_pair(found->second, name));
    Deadlines.erase(found);
    return true;
}

void PLTtimerList::killWindow(uint32_t window) {
    // Names sort by window, then id, so the window's timers lie side by side from id 0 upwards.
    auto it = Deadlines.lower_bound(Name(window, 0));
    while (it != Deadlines.end() && it->first.first == window) {
        Order.erase(std::make_pair(it->second, it->first));
        it = Deadlines.erase(it);
    }
}

void PLTtimerList::clear() {
    Deadlines.clear();
    Order.clear();
}

int PLTtimerList::timeout(int limit) const {
    if (Order.empty()) {
        return limit;
    }
    const auto left = Order.begin()->first - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    // Rounded up: a wait that ends a little early would only wait again for nothing.
    const long long milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    const int wait = milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
    // With 40 ms left, a limit of 10 gives 10 and a limit of -1 gives 40.
    return limit < 0 || wait < limit ? wait : limit;
}

void PLTtimerList::takeDue(std::vector<Name>& due) {
    const Clock::time_point now = Clock::now();
    while (!Order.empty() && Order.begin()->first <= now) {
        // Copied out, since erasing the entry destroys it.
        const Name name = Order.begin()->second;
        Order.erase(Order.begin());
        Deadlines.erase(name);
        due.push_back(name);
    }
}
