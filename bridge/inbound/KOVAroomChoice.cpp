// KOVAroomChoice.cpp - which connection a server at its most connections closes for a new one.
#include "KOVAroomChoice.h"

#include "LLPconnection.h"

#include <algorithm>
#include <unordered_map>

size_t KOVAroomChoice::choose(const std::vector<Held>& held, uint32_t newAddress, Clock::time_point now,
                              const std::function<EStanding(size_t)>& standing) {
    std::unordered_map<uint32_t, uint32_t> counts;
    counts.reserve(held.size() + 1);
    uint32_t most = ++counts[newAddress];
    for (const Held& connection : held) {
        most = std::max(most, ++counts[connection.Address]);
    }
    // The longest idle among the addresses holding the most settles both which address and
    // which of its connections; one inside a frame is never idle.
    std::vector<size_t> outside;
    // The frames' ages in microseconds.
    std::vector<double> ages(held.size(), 0);
    std::vector<size_t> slow;
    const double minimumAge = std::chrono::duration<double, std::micro>(FrameMinimumAge).count();
    for (size_t index = 0; index < held.size(); ++index) {
        const Held& connection = held[index];
        if (!connection.InFrame) {
            if (counts[connection.Address] == most) {
                outside.push_back(index);
            }
            continue;
        }
        ages[index] = std::chrono::duration<double, std::micro>(now - connection.FrameStart).count();
        if (ages[index] >= minimumAge &&
            connection.FrameBytes * 1e6 < LLPconnection::MinimumFrameRate * ages[index]) {
            slow.push_back(index);
        }
    }
    std::stable_sort(outside.begin(), outside.end(),
                     [&](size_t a, size_t b) { return held[a].LastByte < held[b].LastByte; });
    for (size_t index : outside) {
        if (standing(index) == Idle) {
            return index;
        }
    }
    // Rates compared as bytes a / age a < bytes b / age b, without the divisions.
    std::stable_sort(slow.begin(), slow.end(), [&](size_t a, size_t b) {
        const double left = held[a].FrameBytes * ages[b], right = held[b].FrameBytes * ages[a];
        return left < right || (left == right && held[a].FrameStart < held[b].FrameStart);
    });
    for (size_t index : slow) {
        if (standing(index) == Unfinished) {
            return index;
        }
    }
    return None;
}
