// Tests of the choice of the connection that a server at its most connections closes for a new one.
#include "KOVAroomChoice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

/// A connection of the table: its address, how long it has been idle, what closing it costs,
/// and its unfinished frame: how long ago it began (0: none) and its bytes so far.
struct Connection {
    uint32_t Address;
    int IdleSeconds;
    KOVAroomChoice::EStanding Standing;
    int FrameSeconds = 0;
    uint32_t FrameBytes = 0;
};

struct ChoiceCase {
    const char* Name;
    std::vector<Connection> Held;
    uint32_t NewAddress;
    size_t Chosen; ///< an index of Held, or None
};

using Clock = KOVAroomChoice::Clock;
const size_t None = KOVAroomChoice::None;
const uint32_t A = 0x0200007f, B = 0x0300007f, C = 0x0100007f, D = 0x0400007f, E = 0x0500007f;
const KOVAroomChoice::EStanding Idle = KOVAroomChoice::Idle, Unfinished = KOVAroomChoice::Unfinished,
                                Busy = KOVAroomChoice::Busy;

KOVAroomChoice::Held held(Clock::time_point now, uint32_t address, int idleSeconds, int frameSeconds,
                          uint32_t frameBytes) {
    return {address, now - std::chrono::seconds(idleSeconds), frameSeconds > 0,
            now - std::chrono::seconds(frameSeconds), frameBytes};
}

TEST(KOVAroomChoice, TheMostHoldingAddressGivesUpItsLongestIdleElseTheSlowestFrameOfAnyAddressGoes) {
    static_assert(KOVAroomChoice::FrameMinimumAge == std::chrono::seconds(2), "the rows below assume it");
    const ChoiceCase cases[] = {
        {"the flood's longest idle, though another address has an older one",
         {{B, 900, Idle}, {A, 10, Idle}, {A, 30, Idle}, {A, 20, Idle}},
         C,
         2},
        {"a flood's new connection replaces its own longest idle one",
         {{B, 900, Idle}, {A, 10, Idle}, {A, 30, Idle}},
         A,
         2},
        {"the new connection is counted: B then holds the most",
         {{A, 50, Idle}, {A, 60, Idle}, {B, 10, Idle}, {B, 5, Idle}},
         B,
         2},
        {"a busy connection stays: the next longest idle of the address goes",
         {{A, 10, Idle}, {A, 90, Busy}, {A, 50, Idle}, {B, 100, Idle}},
         C,
         2},
        {"tie: the address whose idle connection is idle longer",
         {{A, 40, Idle}, {A, 10, Idle}, {B, 50, Idle}, {B, 5, Idle}},
         C,
         2},
        {"tie: an address with nothing idle leaves it to the other",
         {{A, 90, Busy}, {A, 80, Busy}, {B, 5, Idle}, {B, 6, Idle}},
         C,
         3},
        {"tie with the new connection's address: the longer idle, of B",
         {{A, 40, Idle}, {B, 70, Idle}, {B, 80, Idle}},
         A,
         2},
        {"an idle connection goes before a slow frame, of its address or another",
         {{A, 5, Unfinished, 1000, 10}, {A, 10, Idle}, {B, 5, Unfinished, 1000, 0}},
         C,
         1},
        {"the idle connection of an address that does not hold the most stays; a slow frame goes",
         {{A, 1, Busy}, {A, 2, Busy}, {B, 900, Idle}, {C, 1, Unfinished, 10, 100}},
         D,
         3},
        {"the slowest frame of any address, neither the oldest nor the most-holding address's",
         {{A, 1, Unfinished, 60, 6000},
          {A, 1, Busy},
          {B, 1, Unfinished, 10, 100},
          {C, 1, Unfinished, 5, 100}},
         D,
         2},
        // Only the average counts: the frame's last byte, however recent, changes nothing.
        {"the rate is taken since the frame's first byte",
         {{A, 0, Unfinished, 30, 600}, {B, 9, Unfinished, 10, 300}},
         C,
         0},
        {"frames at the minimum rate or faster stay, however old: refused",
         {{A, 1, Unfinished, 60, 60000}, {A, 1, Unfinished, 10, 5000}, {B, 1, Unfinished, 600, 300000}},
         C,
         None},
        {"a frame younger than the minimum age stays, however slow: refused",
         {{A, 1, Unfinished, 1, 0}, {B, 1, Unfinished, 1, 0}},
         C,
         None},
        {"a frame of exactly the minimum age may go",
         {{A, 1, Unfinished, 1, 0}, {B, 1, Unfinished, 2, 0}},
         C,
         1},
        {"a busy connection's frame stays, however slow: the next slowest goes",
         {{A, 1, Busy, 60, 0}, {B, 1, Unfinished, 60, 600}, {C, 1, Busy}},
         D,
         1},
        {"as slow: the frame that began first",
         {{A, 1, Unfinished, 10, 100}, {B, 1, Unfinished, 20, 200}, {C, 1, Unfinished, 15, 150}},
         D,
         1},
        // A host with a message on its way and one waiting for its answer, among one slow frame
        // per address: the host holds the most, but neither of its connections may go.
        {"a flood of one connection per address does not cut a host's fast frame",
         {{A, 0, Unfinished, 30, 3000000},
          {A, 30, Busy},
          {B, 0, Unfinished, 30, 30},
          {C, 0, Unfinished, 20, 30},
          {D, 0, Unfinished, 1, 0}},
         E,
         2},
        {"the address holding the most has nothing idle and no frame is slow: refused",
         {{A, 10, Busy}, {A, 20, Busy}, {A, 30, Busy}, {B, 900, Idle}},
         C,
         None},
        {"the new connection's own address holds the most and is busy",
         {{A, 10, Busy}, {B, 900, Idle}},
         A,
         None},
        {"nothing held", {}, A, None},
    };
    const Clock::time_point now = Clock::now();
    for (const ChoiceCase& row : cases) {
        SCOPED_TRACE(row.Name);
        std::vector<KOVAroomChoice::Held> connections;
        for (const Connection& connection : row.Held) {
            connections.push_back(held(now, connection.Address, connection.IdleSeconds,
                                       connection.FrameSeconds, connection.FrameBytes));
        }
        std::multiset<size_t> asked;
        const size_t chosen = KOVAroomChoice::choose(connections, row.NewAddress, now, [&](size_t index) {
            asked.insert(index);
            return row.Held.at(index).Standing;
        });
        EXPECT_EQ(row.Chosen, chosen);
        for (size_t index : asked) {
            EXPECT_EQ(1u, asked.count(index)) << "asked twice: " << index;
        }
    }
}

TEST(KOVAroomChoice, OnlyConnectionsThatMayBeChosenAreAskedWhatClosingThemCosts) {
    // At the most connections, every accept chooses: the test, which takes the connection's
    // locks and the writer's, is not spent on connections that cannot go.
    const Clock::time_point now = Clock::now();
    std::vector<KOVAroomChoice::Held> connections;
    std::set<size_t> candidates;
    const auto add = [&](bool candidate, uint32_t address, int frameSeconds, uint32_t frameBytes) {
        if (candidate) {
            candidates.insert(connections.size());
        }
        connections.push_back(
            held(now, address, static_cast<int>(connections.size() * 7 % 13), frameSeconds, frameBytes));
    };
    for (int round = 0; round < 10; ++round) {
        add(true, A, 0, 0);        // outside a frame, of the address holding the most
        add(true, A, 10, 10);      // a slow frame
        add(false, A, 10, 100000); // a fast frame
        add(false, B, 0, 0);       // outside a frame, of an address holding fewer
        add(true, B, 30, 0);       // a slow frame
        add(false, C, 1, 0);       // a frame too young
    }
    std::set<size_t> asked;
    const size_t chosen = KOVAroomChoice::choose(connections, D, now, [&](size_t index) {
        asked.insert(index);
        return Busy;
    });
    EXPECT_EQ(None, chosen);
    EXPECT_EQ(candidates, asked);
}

} // namespace
