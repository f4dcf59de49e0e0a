// Tests of the choice of the connection that a server at its most connections closes for a new one.
#include "KOVAroomChoice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

/// A connection of the table: its address, how long it has been idle, what closing it costs and
/// how long ago its unfinished frame began.
struct Connection {
    uint32_t Address;
    int IdleSeconds;
    KOVAroomChoice::EStanding Standing;
    int FrameSeconds = 0;
};

struct ChoiceCase {
    const char* Name;
    std::vector<Connection> Held;
    uint32_t NewAddress;
    size_t Chosen; ///< an index of Held, or None
};

const size_t None = KOVAroomChoice::None;
const uint32_t A = 0x0200007f, B = 0x0300007f, C = 0x0100007f;
const KOVAroomChoice::EStanding Idle = KOVAroomChoice::Idle, Unfinished = KOVAroomChoice::Unfinished,
                                Busy = KOVAroomChoice::Busy;

TEST(KOVAroomChoice, TheAddressHoldingTheMostGivesUpItsLongestIdleConnectionElseItsOldestFrame) {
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
        {"the address holding the most has nothing idle: the new one is refused",
         {{A, 10, Busy}, {A, 20, Busy}, {A, 30, Busy}, {B, 900, Idle}},
         C,
         None},
        {"the new connection's own address holds the most and is busy",
         {{A, 10, Busy}, {B, 900, Idle}},
         A,
         None},
        {"nothing idle: the frame that began longest ago goes, however recent its last byte",
         {{A, 1, Unfinished, 600}, {A, 2, Unfinished, 30}, {A, 900, Busy}, {B, 900, Idle}},
         C,
         0},
        {"an idle connection goes before one inside a frame",
         {{A, 5, Unfinished, 1000}, {A, 10, Idle}},
         C,
         1},
        {"a frame of another address than the one holding the most stays",
         {{A, 1, Busy}, {A, 2, Busy}, {B, 1, Unfinished, 900}},
         C,
         None},
        {"tie: the oldest frame of either address",
         {{A, 1, Unfinished, 50}, {A, 1, Busy}, {B, 1, Unfinished, 70}, {B, 1, Unfinished, 60}},
         C,
         2},
        {"nothing held", {}, A, None},
    };
    const KOVAroomChoice::Clock::time_point now = KOVAroomChoice::Clock::now();
    for (const ChoiceCase& row : cases) {
        SCOPED_TRACE(row.Name);
        std::vector<KOVAroomChoice::Held> held;
        for (const Connection& connection : row.Held) {
            held.push_back({connection.Address, now - std::chrono::seconds(connection.IdleSeconds),
                            now - std::chrono::seconds(connection.FrameSeconds)});
        }
        std::multiset<size_t> asked;
        const size_t chosen = KOVAroomChoice::choose(held, row.NewAddress, [&](size_t index) {
            asked.insert(index);
            return row.Held.at(index).Standing;
        });
        EXPECT_EQ(row.Chosen, chosen);
        for (size_t index : asked) {
            EXPECT_EQ(1u, asked.count(index)) << "asked twice: " << index;
        }
    }
}

TEST(KOVAroomChoice, OnlyTheConnectionsOfTheAddressesHoldingTheMostAreAsked) {
    // At the most connections, every accept chooses: the test of the others' connections, which
    // takes their locks, is not spent on addresses that cannot be chosen.
    const KOVAroomChoice::Clock::time_point now = KOVAroomChoice::Clock::now();
    std::vector<KOVAroomChoice::Held> held;
    for (int index = 0; index < 100; ++index) {
        held.push_back({index % 10 == 0 ? B : A, now - std::chrono::seconds(index % 7), now});
    }
    std::set<uint32_t> addresses;
    size_t asks = 0;
    const size_t chosen = KOVAroomChoice::choose(held, C, [&](size_t index) {
        addresses.insert(held[index].Address);
        ++asks;
        return Busy;
    });
    EXPECT_EQ(None, chosen);
    EXPECT_EQ(std::set<uint32_t>{A}, addresses);
    EXPECT_EQ(90u, asks);
}

} // namespace
