// Tests of the frame budget's rule: room is taken from the address that holds the most, never
// from one that holds no more than the asker's, and freed memory is given back after a fall.
#include "LLPframeBudget.h"

#include "COLbinaryBuffer.h"
#include "LLPconnection.h"
#include "NETexception.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

/// A connection that never connects, from a peer address of its own.
class AddressedConnection : public LLPconnection {
public:
    // No socket is opened here. The address takes the network byte order inet_addr returns, the
    // same form the tests pass to holdComplete and heldBy, so all of these refer to one address
    // entry.
    explicit AddressedConnection(const char* address) { setAddress(inet_addr(address)); }
    void onMessage(const COLbinaryBuffer&) override {}
    void onIgnoredData(const char*) override {}
    void onError(const NETexception&) override {}
};

// A share to be counted before the asker comes. Rows that repeat an address add up to that
// address's total, which is how a case builds one heavy peer from several connections.
struct Holding {
    const char* Name; ///< a connection's name
    const char* Address;
    uint64_t Bytes; ///< its share
};

// One state of a budget whose limit is 100 bytes, followed by one request from Asker. Expected and
// Victim describe the answer to that request alone.
struct RoomCase {
    const char* Case;
    std::vector<Holding> Shares;
    /// Bytes with a writer, per address.
    std::map<std::string, uint64_t> Complete;
    const char* Asker; ///< one of the shares' names
    uint64_t Count;
    LLPframeBudget::EReserve Expected;
    // Stays null in the other rows, where it is not read.
    const char* Victim; ///< with MakeRoom
};

TEST(LLPframeBudget, RoomIsTakenFromTheAddressHoldingMoreThanTheAsker) {
    const RoomCase cases[] = {
        {"it fits",
         {{"a1", "127.0.0.1", 50}, {"b1", "127.0.0.2", 40}},
         {},
         "a1",
         10,
         LLPframeBudget::Reserved,
         nullptr},
        {"the flood's largest share goes, not the larger share of a lighter address",
         {{"f1", "127.0.0.9", 20}, {"f2", "127.0.0.9", 25}, {"f3", "127.0.0.9", 20}, {"p1", "127.0.0.1", 30}},
         {},
         "p1",
         10,
         LLPframeBudget::MakeRoom,
         "f2"},
        {"the asker's address holds the most itself: refused",
         {{"f1", "127.0.0.9", 40}, {"f2", "127.0.0.9", 40}, {"p1", "127.0.0.1", 15}},
         {},
         "f1",
         10,
         LLPframeBudget::Refused,
         nullptr},
        {"an address holding no more than the asker's would is left alone",
         {{"a1", "127.0.0.1", 50}, {"b1", "127.0.0.2", 45}},
         {},
         "b1",
         10,
         LLPframeBudget::Refused,
         nullptr},
        {"the bytes with a writer count for their address",
         {{"a1", "127.0.0.1", 40}, {"b1", "127.0.0.2", 20}, {"c1", "127.0.0.3", 1}},
         {{"127.0.0.2", 39}},
         "c1",
         10,
         LLPframeBudget::MakeRoom,
         "b1"},
        {"an address whose bytes are all with a writer: the next address gives way",
         {{"a1", "127.0.0.1", 30}, {"c1", "127.0.0.3", 5}},
         {{"127.0.0.2", 65}},
         "c1",
         10,
         LLPframeBudget::MakeRoom,
         "a1"},
    };
    for (const RoomCase& row : cases) {
        SCOPED_TRACE(row.Case);
        // Each row gets its own budget, so no bytes or peak carry over from the row before.
        LLPframeBudget budget(100);
        std::map<std::string, std::unique_ptr<AddressedConnection>> connections;
        for (const Holding& holding : row.Shares) {
            // The lookup creates an empty pointer under the name, and the next line fills it
            // through the reference. The connection itself stays put on the heap, so its address
            // can later be compared with the victim's.
            auto& connection = connections[holding.Name];
            connection = std::make_unique<AddressedConnection>(holding.Address);
            budget.settle(*connection, holding.Bytes);
        }
        for (const auto& complete : row.Complete) {
            budget.holdComplete(inet_addr(complete.first.c_str()), complete.second);
        }
        LLPconnection* victim = nullptr;
        EXPECT_EQ(row.Expected, budget.reserve(*connections[row.Asker], row.Count, victim));
        if (row.Expected == LLPframeBudget::MakeRoom) {
            // A fatal check, because the lines below dereference the pointer.
            ASSERT_NE(nullptr, victim);
            EXPECT_EQ(connections[row.Victim].get(), victim);
            // With MakeRoom the caller has a usage of the victim to give back once it is done with
            // the pointer.
            victim->releaseUsage();
        }
        // Takes every share back to zero while the budget and the connections both still exist.
        for (auto& connection : connections) {
            budget.settle(*connection.second, 0);
        }
    }
}

TEST(LLPframeBudget, SharesAndCompleteBytesAreCountedPerAddressAndNeverRefused) {
    LLPframeBudget budget(100);
    AddressedConnection a("127.0.0.1"), b("127.0.0.2");
    budget.settle(a, 80);
    budget.holdComplete(inet_addr("127.0.0.1"), 30);
    // 80 + 30 + 20 = 130, which is 30 past the limit; neither settle nor holdComplete turns bytes
    // away, only reserve answers with a refusal.
    budget.settle(b, 20);
    // Past the limit: answers and held frames are counted as they come.
    EXPECT_EQ(130u, budget.held());
    EXPECT_EQ(110u, budget.heldBy(inet_addr("127.0.0.1")));
    EXPECT_EQ(20u, budget.heldBy(inet_addr("127.0.0.2")));
    // settle replaces the share and does not add to it: a goes from 80 to 10, so with its 30
    // complete bytes released the address holds 10 and the budget 10 + 20 = 30.
    budget.settle(a, 10);
    budget.releaseComplete(inet_addr("127.0.0.1"), 30);
    EXPECT_EQ(10u, budget.heldBy(inet_addr("127.0.0.1")));
    EXPECT_EQ(30u, budget.held());
    budget.settle(a, 0);
    budget.settle(b, 0);
    EXPECT_EQ(0u, budget.held());
    EXPECT_EQ(0u, budget.heldBy(inet_addr("127.0.0.2")));
    // The peak keeps the highest total ever reached, even with nothing held any more.
    EXPECT_EQ(130u, budget.peak());
}

TEST(LLPframeBudget, FreedMemoryIsGivenBackOnceTheBytesFellFarFromTheirPeak) {
    const uint64_t drop = LLPframeBudget::GiveBackDrop;
    // A limit of four drops keeps every total in this test well below it.
    LLPframeBudget budget(4 * drop);
    int giveBacks = 0;
    budget.setGiveBack([&] { ++giveBacks; });
    AddressedConnection a("127.0.0.1");
    budget.settle(a, 2 * drop);
    // From 2 * drop to drop + 1 is a fall of drop - 1, one byte short. The next settle makes it
    // exactly drop, which is enough.
    budget.settle(a, drop + 1);
    EXPECT_EQ(0, giveBacks) << "fallen by less than the drop";
    budget.settle(a, drop);
    EXPECT_EQ(1, giveBacks);
    // Counted from the level of the last give-back: its next fall of the drop, not the first peak.
    budget.settle(a, 1);
    // The fall since the give-back is drop - 1. Measured from the first peak it would be 2 * drop
    // - 1 and would wrongly count a second time.
    EXPECT_EQ(1, giveBacks);
    budget.holdComplete(inet_addr("127.0.0.2"), drop);
    // The hold raised the total from 1 to drop + 1, and the release takes it back to 1: a fall of
    // exactly drop, this time through complete bytes and not through a share.
    budget.releaseComplete(inet_addr("127.0.0.2"), drop);
    EXPECT_EQ(2, giveBacks);
    budget.settle(a, 0);
}

} // namespace
