// KOVAroomChoice.cpp - which connection a server at its most connections closes for a new one.
#include "KOVAroomChoice.h"

#include <algorithm>
#include <unordered_map>

size_t KOVAroomChoice::choose(const std::vector<Held>& held, uint32_t newAddress,
                              const std::function<EStanding(size_t)>& standing) {
    std::unordered_map<uint32_t, uint32_t> counts;
    counts.reserve(held.size() + 1);
    uint32_t most = ++counts[newAddress];
    for (const Held& connection : held) {
        most = std::max(most, ++counts[connection.Address]);
    }
    // The longest idle among the addresses holding the most settles both which address and
    // which of its connections.
    std::vector<size_t> candidates;
    for (size_t index = 0; index < held.size(); ++index) {
        if (counts[held[index].Address] == most) {
            candidates.push_back(index);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](size_t a, size_t b) { return held[a].LastByte < held[b].LastByte; });
    size_t oldestFrame = None;
    for (size_t index : candidates) {
        switch (standing(index)) {
        case Idle:
            return index;
        case Unfinished:
            if (oldestFrame == None || held[index].FrameStart < held[oldestFrame].FrameStart) {
                oldestFrame = index;
            }
            break;
        case Busy:
            break;
        }
    }
    return oldestFrame;
}
