// Tests of the choice of the connection that a server at its most connections closes for a new one.
#include "KOVAroomChoice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

/// A connection of the table: its address, how long it has been idle, whether it may close.
struct Connection {
    uint32_t Address;
    int IdleSeconds;
    bool Idle;
};

struct ChoiceCase {
    const char* Name;
    std::vector<Connection> Held;
    uint32_t NewAddress;
    size_t Chosen; ///< an index of Held, or None
};

const size_t None = KOVAroomChoice::None;
const uint32_t A = 0x0200007f, B = 0x0300007f, C = 0x0100007f;

TEST(KOVAroomChoice, TheAddressHoldingTheMostGivesUpItsLongestIdleConnection) {
    const ChoiceCase cases[] = {
        {"the flood's longest idle, though another address has an older one",
         {{B, 900, true}, {A, 10, true}, {A, 30, true}, {A, 20, true}},
         C,
         2},
        {"a flood's new connection replaces its own longest idle one",
         {{B, 900, true}, {A, 10, true}, {A, 30, true}},
         A,
         2},
        {"the new connection is counted: B then holds the most",
         {{A, 50, true}, {A, 60, true}, {B, 10, true}, {B, 5, true}},
         B,
         2},
        {"a busy connection stays: the next longest idle of the address goes",
         {{A, 10, true}, {A, 90, false}, {A, 50, true}, {B, 100, true}},
         C,
         2},
        {"tie: the address whose idle connection is idle longer",
         {{A, 40, true}, {A, 10, true}, {B, 50, true}, {B, 5, true}},
         C,
         2},
        {"tie: an address with nothing idle leaves it to the other",
         {{A, 90, false}, {A, 80, false}, {B, 5, true}, {B, 6, true}},
         C,
         3},
        {"tie with the new connection's address: the longer idle, of B",
         {{A, 40, true}, {B, 70, true}, {B, 80, true}},
         A,
         2},
        {"the address holding the most has nothing idle: the new one is refused",
         {{A, 10, false}, {A, 20, false}, {A, 30, false}, {B, 900, true}},
         C,
         None},
        {"the new connection's own address holds the most and is busy",
         {{A, 10, false}, {B, 900, true}},
         A,
         None},
        {"nothing held", {}, A, None},
    };
    const KOVAroomChoice::Clock::time_point now = KOVAroomChoice::Clock::now();
    for (const ChoiceCase& row : cases) {
        SCOPED_TRACE(row.Name);
        std::vector<KOVAroomChoice::Held> held;
        for (const Connection& connection : row.Held) {
            held.push_back({connection.Address, now - std::chrono::seconds(connection.IdleSeconds)});
        }
        std::multiset<size_t> asked;
        const size_t chosen = KOVAroomChoice::choose(held, row.NewAddress, [&](size_t index) {
            asked.insert(index);
            return row.Held.at(index).Idle;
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
        held.push_back({index % 10 == 0 ? B : A, now - std::chrono::seconds(index % 7)});
    }
    std::set<uint32_t> addresses;
    size_t asks = 0;
    const size_t chosen = KOVAroomChoice::choose(held, C, [&](size_t index) {
        addresses.insert(held[index].Address);
        ++asks;
        return false;
    });
    EXPECT_EQ(None, chosen);
    EXPECT_EQ(std::set<uint32_t>{A}, addresses);
    EXPECT_EQ(90u, asks);
}

} // namespace
