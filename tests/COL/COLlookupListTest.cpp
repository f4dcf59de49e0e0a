// COLlookupListTest.cpp - hashes, growth, duplicates and walking of the lookup list.
#include "COLlookupList.h"
#include "COLreference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hashes that put keys where a test wants them.
struct IdentityHash {
    static uint32_t defaultHash(const int& key) { return static_cast<uint32_t>(key); }
};
struct ZeroHash {
    static uint32_t defaultHash(const int&) { return 0; }
};
// Five keys share each hash, so every fifth insertion meets a chain of 4.
struct FiveAHash {
    static uint32_t defaultHash(const int& key) { return static_cast<uint32_t>(key / 5); }
};

template <class List>
std::vector<int> walkForward(const List& list) {
    std::vector<int> keys;
    for (auto* node = list.first(); node; node = list.next(node)) {
        keys.push_back(node->Key);
    }
    return keys;
}

template <class List>
std::vector<int> walkBackward(const List& list) {
    std::vector<int> keys;
    for (auto* node = list.last(); node; node = list.previous(node)) {
        keys.insert(keys.begin(), node->Key);
    }
    return keys;
}

} // namespace

TEST(COLlookupHash, StringHash) {
    struct Row {
        std::string key;
        uint32_t hash;
    };
    const Row rows[] = {
        {"", 0},
        {"a", 0x08000003},          // 0x61 rotated right by 5
        {"abcd", 0xC6C4C2C8},       // one word, rotated by 394 mod 31 + 1 = 23
        {"ab", 0xCA100000},         // two bytes
        {"abcde", 0x196E3626},      // a word, then a byte
        {"\xFF\x41", 0x00000002},   // bytes count as signed
        {"0123456789", 0x2E05BE78}, // two words and two bytes
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.hash, COLlookupHash<COLstring>::defaultHash(COLstring(row.key.c_str())))
            << '"' << row.key << '"';
    }
    // From 65,536 bytes on, the 16-bit mask hands the words to the byte stage.
    COLstring longKey;
    for (int i = 0; i < 65540; ++i) {
        longKey += 'a';
    }
    EXPECT_EQ(0x294130F5u, COLlookupHash<COLstring>::defaultHash(longKey));
}

TEST(COLlookupHash, NumberHashes) {
    EXPECT_EQ(0x400u, COLlookupHash<unsigned int>::defaultHash(0x00000100));
    EXPECT_EQ(0x400u, COLlookupHash<unsigned int>::defaultHash(0x000001FF)); // byte 0 does not count
    EXPECT_EQ(0x15E92u, COLlookupHash<unsigned int>::defaultHash(0x12345678));
    EXPECT_EQ(0x3E31Fu, COLlookupHash<int>::defaultHash(-1));
    EXPECT_EQ(0x12u, COLlookupHash<unsigned short>::defaultHash(0x1234));
    EXPECT_EQ(0xFFu, COLlookupHash<short>::defaultHash(-1));
    EXPECT_EQ(0xCC520C40u, COLlookupHash<unsigned long long>::defaultHash(0x0102030405060708ull));
    EXPECT_EQ(0xCC520C40u, COLlookupHash<unsigned long>::defaultHash(0x0102030405060708ul));
    EXPECT_EQ(0x318C6321u, COLlookupHash<long long>::defaultHash(-2));

    const std::pair<char, uint32_t> chars[] = {
        {0, 0}, {1, 4}, {'a', 0x25E4}, {-1, 0xFFFFFFFE}, {-128, 0x3E80}};
    for (const auto& row : chars) {
        EXPECT_EQ(row.second, COLlookupHash<char>::defaultHash(row.first)) << int(row.first);
    }
    EXPECT_EQ(0x100FEu, COLlookupHash<unsigned char>::defaultHash(255));
}

TEST(COLlookupList, EmptyListHasOneBucket) {
    COLlookupList<COLstring, int> list;
    EXPECT_EQ(1u, list.countOfBucket());
    EXPECT_EQ(0u, list.size());
    EXPECT_EQ(nullptr, list.first());
    EXPECT_EQ(nullptr, list.last());
    EXPECT_EQ(nullptr, list.next(nullptr));
    EXPECT_EQ(nullptr, list.previous(nullptr));
    EXPECT_EQ(nullptr, list.findItem("absent"));
    EXPECT_FALSE(list.removeItem("absent"));
}

TEST(COLlookupList, AddFindRemove) {
    COLlookupList<COLstring, int> list;
    ASSERT_NE(nullptr, list.addItem("one", 1));
    ASSERT_NE(nullptr, list.addItem("two", 2));
    auto* node = list.findItem("two");
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(2, node->Value);
    node->Value = 22; // values are changed in place
    EXPECT_EQ(22, list.findItem("two")->Value);

    // A duplicate is rejected and the stored value stays.
    EXPECT_EQ(nullptr, list.addItem("two", 99));
    EXPECT_EQ(2u, list.size());
    EXPECT_EQ(22, list.findItem("two")->Value);

    EXPECT_TRUE(list.removeItem("one"));
    EXPECT_FALSE(list.removeItem("one"));
    EXPECT_EQ(nullptr, list.findItem("one"));
    EXPECT_EQ(1u, list.size());

    // The untyped form, with a node the caller made.
    const COLstring three("three");
    const uint32_t hash = list.hashOf(three);
    EXPECT_EQ(COLlookupHash<COLstring>::defaultHash(three), hash);
    EXPECT_NE(nullptr, list.addItem(hash, &three, new COLlookupListNode<COLstring, int>(hash, three, 3)));
    using Node = COLlookupListNode<COLstring, int>;
    EXPECT_EQ(3, static_cast<Node*>(list.findItem(hash, &three))->Value);
}

TEST(COLlookupList, GrowthPoints) {
    // With one hash for every key, each insertion that finds count >= buckets grows the list.
    COLlookupList<int, int, ZeroHash> list;
    const std::pair<int, uint32_t> rows[] = {
        {1, 1}, {4, 1},  {5, 7}, // the fifth meets a chain of 4 with count 4 >= 1
        {7, 7}, {8, 11}, {11, 11}, {12, 17}, {17, 17}, {18, 26}, {27, 40},
    };
    int added = 0;
    for (const auto& row : rows) {
        while (added < row.first) {
            ASSERT_NE(nullptr, list.addItem(added, added));
            ++added;
        }
        EXPECT_EQ(row.second, list.countOfBucket()) << "after " << row.first;
    }
}

TEST(COLlookupList, GrowthStopsAt10000Buckets) {
    COLlookupList<int, int, FiveAHash> list;
    uint32_t largest = 0;
    for (int key = 0; key < 5 * 4000; ++key) {
        list.addItem(key, key);
        largest = std::max(largest, list.countOfBucket());
    }
    EXPECT_EQ(10000u, largest);
    EXPECT_EQ(10000u, list.countOfBucket());
    EXPECT_EQ(20000u, list.size());
    for (int key = 0; key < 20000; key += 997) {
        ASSERT_NE(nullptr, list.findItem(key));
    }
}

TEST(COLlookupList, WalkingOrderAndRehash) {
    struct Row {
        const char* name;
        std::vector<int> keys; // in insertion order
        uint32_t buckets;      // after the last insertion
        std::vector<int> walk; // bucket by bucket, each chain from its head
    };
    const Row rows[] = {
        {"newest first in a bucket", {0, 1, 2}, 1, {2, 1, 0}},
        // The fifth grows to 7 buckets; all stay in bucket 0 in their old order.
        {"rehash keeps chain order", {0, 7, 14, 21, 28}, 7, {28, 21, 14, 7, 0}},
        // Walk before the growth: 14 8 7 1. Bucket 0 gets 14 7, bucket 1 gets 8 1.
        {"rehash splits chains", {1, 7, 8, 14, 3}, 7, {14, 7, 8, 1, 3}},
    };
    for (const Row& row : rows) {
        COLlookupList<int, int, IdentityHash> list;
        for (int key : row.keys) {
            list.addItem(key, key);
        }
        EXPECT_EQ(row.buckets, list.countOfBucket()) << row.name;
        EXPECT_EQ(row.walk, walkForward(list)) << row.name;
        EXPECT_EQ(row.walk, walkBackward(list)) << row.name;
    }
}

TEST(COLlookupList, RemoveUnlinksAnyNodeOfAChain) {
    COLlookupList<int, int, IdentityHash> list;
    for (int key : {0, 7, 14, 21, 28, 3}) {
        list.addItem(key, key); // bucket 0: 28 21 14 7 0; bucket 3: 3
    }
    list.remove(list.findItem(14)); // middle
    list.remove(list.findItem(28)); // head
    list.remove(list.findItem(0));  // tail
    EXPECT_EQ((std::vector<int>{21, 7, 3}), walkForward(list));
    EXPECT_EQ(3u, list.size());
    list.clear();
    EXPECT_EQ(0u, list.size());
    EXPECT_EQ(1u, list.countOfBucket());
    EXPECT_EQ(nullptr, list.first());
}

namespace {

struct Flag : COLreference {
    explicit Flag(int& deaths) : Deaths(deaths) {}
    ~Flag() override { ++Deaths; }
    int& Deaths;
};

} // namespace

TEST(COLlookupList, NodesReleaseTheirValues) {
    int deaths = 0;
    Flag* kept = new Flag(deaths);
    kept->AddRef();
    {
        COLlookupList<COLstring, COLreferencePtr<Flag>> list;
        list.addItem("kept", COLreferencePtr<Flag>(kept));
        list.addItem("dropped", COLreferencePtr<Flag>(new Flag(deaths)));
        list.addItem("removed", COLreferencePtr<Flag>(new Flag(deaths)));
        list.removeItem("removed");
        EXPECT_EQ(1, deaths);
        // A rejected duplicate's node is deleted too, and with it its reference.
        EXPECT_EQ(nullptr, list.addItem("kept", COLreferencePtr<Flag>(new Flag(deaths))));
        EXPECT_EQ(2, deaths);
    }
    EXPECT_EQ(3, deaths);
    kept->Release();
    EXPECT_EQ(4, deaths);
}
