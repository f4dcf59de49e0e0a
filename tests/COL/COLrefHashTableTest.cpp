// COLrefHashTableTest.cpp - COLhashFunc and the hash table's order, keys and values.
#include "COLrefHashTable.h"
#include "COLhashFunc.h"
#include "COLrefHashTableIterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using StringTable = COLrefHashTable<COLstring, COLstring>;

// Collects the pairs in the iterator's order, which goes by bucket. A single call to next both
// advances and fills key and value, and false ends the walk.
std::vector<std::string> walk(const StringTable& table) {
    std::vector<std::string> pairs;
    COLrefHashTableIterator<COLstring, COLstring> iterator(table);
    COLstring key, value;
    while (iterator.next(key, value)) {
        pairs.push_back(std::string(key.c_str()) + "=" + value.c_str());
    }
    return pairs;
}

// Reads by index from 0 to size, which gives the order of insertion whatever buckets the keys are
// in. The tests compare this with the result of walk.
std::vector<std::string> keys(const StringTable& table) {
    std::vector<std::string> result;
    for (uint32_t i = 0; i < table.size(); ++i) {
        result.push_back(table.key(i).c_str());
    }
    return result;
}

} // namespace

TEST(COLhashFunc, ZeroTerminatedTextHashesLikeTheString) {
    // The key with byte 0xFF catches a difference in sign between the two forms: a char above 0x7F
    // may be negative, and extending it differently would give different hashes.
    for (const char* key : {"", "a", "ab", "abXXcd", "\xFF\x41", "Content-Type"}) {
        EXPECT_EQ(COLhashFunc(COLstring(key)), COLhashFunc(key)) << key;
    }
    // Pins one actual value, since the comparison above would still pass if both forms changed
    // together. The buckets expected in the tests below depend on this function staying the same.
    EXPECT_EQ(0x62616261u, COLhashFunc("ab"));
}

TEST(COLrefHashTable, WalksBucketByBucketThenInInsertionOrder) {
    StringTable table(10);
    // COLhashFunc mod 10: Server 9, Date 2, Content-Type 1, x 2, Connection 9, Content-Length 3,
    // ab 5, Location 8.
    const char* inserted[] = {"Server",     "Date",           "Content-Type", "x",
                              "Connection", "Content-Length", "ab",           "Location"};
    for (const char* key : inserted) {
        table[key] = (std::string(key) + "!").c_str();
    }
    const std::vector<std::string> expected = {
        "Content-Type=Content-Type!",
        "Date=Date!",
        "x=x!",
        "Content-Length=Content-Length!",
        "ab=ab!",
        "Location=Location!",
        "Server=Server!",
        "Connection=Connection!",
    };
    // One table, two orders: the iterator yields Content-Type from bucket 1 first, while access by
    // index still starts with Server, the first key inserted.
    EXPECT_EQ(expected, walk(table));
    EXPECT_EQ(std::vector<std::string>(std::begin(inserted), std::end(inserted)), keys(table));

    struct Row {
        const char* key;
        uint32_t bucket, position;
    };
    // The position counts within the bucket: Server is 0 and Connection is 1 in bucket 9. For an
    // absent key the bucket it would belong to is still reported, and only the position says that
    // it was not found.
    const Row rows[] = {
        {"Date", 2, 0}, {"x", 2, 1}, {"Connection", 9, 1}, {"absent", 1, StringTable::NotFound}};
    for (const Row& row : rows) {
        // 99 is no bucket of a table with ten, so an output that findIndex left untouched shows
        // up.
        uint32_t bucket = 99, position = 99;
        table.findIndex(row.key, bucket, position);
        EXPECT_EQ(row.bucket, bucket) << row.key;
        EXPECT_EQ(row.position, position) << row.key;
    }
}

TEST(COLrefHashTable, AddSetAndRemove) {
    StringTable table(10);
    // Merely reading through the index operator inserts a missing key. Use findValue to look
    // without adding.
    EXPECT_TRUE(table["new"].is_null()); // added with the empty string
    EXPECT_EQ(1u, table.size());
    EXPECT_STREQ("new", table.key(0).c_str());

    table.setValue("a", "1");
    table.setValue("b", "2");
    table.setValue("c", "3");
    table.setValue("a", "one"); // present: replaced, order kept
    table["b"] = "two";
    EXPECT_EQ(4u, table.size());
    EXPECT_EQ((std::vector<std::string>{"new", "a", "b", "c"}), keys(table));
    EXPECT_STREQ("one", table.findValue("a")->c_str());
    EXPECT_STREQ("two", table["b"].c_str());
    // An absent key yields a null pointer, and the unchanged size afterwards shows that the lookup
    // inserted nothing.
    EXPECT_EQ(nullptr, table.findValue("absent"));
    EXPECT_EQ(4u, table.size());

    // Taking out the first key of a shared bucket must keep the other two reachable and in order.
    // Removing an absent key changes nothing and raises no error.
    table.remove("a"); // "a", "b" and "c" share a bucket
    table.remove("absent");
    EXPECT_EQ(3u, table.size());
    EXPECT_EQ((std::vector<std::string>{"new", "b", "c"}), keys(table));
    EXPECT_EQ((std::vector<std::string>{"b=two", "c=3", "new="}), walk(table)); // buckets 2, 2, 6

    // Clearing also sets a new number of buckets, here 3 instead of 10, and the table can be
    // filled again at once.
    table.clear(3);
    EXPECT_EQ(0u, table.size());
    EXPECT_EQ(3u, table.countOfBucket());
    EXPECT_EQ(std::vector<std::string>{}, walk(table));
    table["again"] = "yes";
    EXPECT_EQ((std::vector<std::string>{"again=yes"}), walk(table));
}

TEST(COLrefHashTable, TextAndNumberKeys) {
    // Text keys are stored as given and compared by bytes, not by address.
    COLrefHashTable<const char*, int> texts(10);
    const char* stored = "alpha";
    texts[stored] = 1;
    // A second copy of the same characters at another address, so that the lookup below can only
    // succeed by comparing the bytes.
    const std::string other = "alpha";
    EXPECT_EQ(1, texts[other.c_str()]);
    // Compares addresses: the table still holds the first pointer it was given. The caller
    // therefore has to keep that text alive and unchanged for as long as the table uses it.
    EXPECT_EQ(stored, texts.key(0));
    uint32_t bucket, position;
    texts.findIndex("alpha", bucket, position);
    EXPECT_EQ(COLhashFunc("alpha") % 10, bucket);

    // A 32-bit number is its own hash: 13, 3 and 23 share bucket 3, 1 comes first.
    COLrefHashTable<unsigned int, int> numbers(10);
    for (unsigned int key : {13u, 1u, 3u, 23u}) {
        numbers[key] = static_cast<int>(key);
    }
    COLrefHashTableIterator<unsigned int, int> iterator(numbers);
    std::vector<unsigned int> order;
    // This form of the walk moves first and reads afterwards, so key and value are only valid
    // after moveNext has returned true.
    while (iterator.moveNext()) {
        order.push_back(iterator.key());
        EXPECT_EQ(static_cast<int>(iterator.key()), iterator.value());
    }
    EXPECT_EQ((std::vector<unsigned int>{1, 13, 3, 23}), order);
    // After a reset the iterator stands before the first pair again, so it needs a move before key
    // can be read.
    iterator.reset();
    ASSERT_TRUE(iterator.moveNext());
    EXPECT_EQ(1u, iterator.key());
}

namespace {

struct Counted {
    explicit Counted(int& deaths) : Deaths(deaths) {}
    ~Counted() { ++Deaths; }
    int& Deaths;
};

} // namespace

TEST(COLrefHashTable, NeverDeletesItsValues) {
    int deaths = 0;
    // Both objects live on the stack, so a table that deleted its values would not only raise the
    // count but also free memory that never came from new.
    Counted one(deaths), two(deaths);
    {
        COLrefHashTable<COLstring, Counted*> table(10);
        table["one"] = &one;
        table.setValue("two", &two);
        table.remove("one");
        table.clear(10);
        table["two"] = &two;
    }
    // Checked after removal, clearing and the table's own end with a value still inside, but
    // before the two objects go out of scope and count their own deaths.
    EXPECT_EQ(0, deaths);
}

TEST(COLrefHashTableIterator, KeyAndValueNeedACurrentPair) {
    StringTable table(10);
    table["k"] = "v";
    COLrefHashTableIterator<COLstring, COLstring> iterator(table);
    // Step 0 finds the iterator before the first pair, moves onto the only pair and then off the
    // end. Steps 1 and 2 both start past the end, where a further move must keep returning false.
    for (int step = 0; step < 3; ++step) {
        // Before the first move, and twice after the end.
        try {
            iterator.key();
            ADD_FAILURE() << "no error at step " << step;
        } catch (const COLerror& error) {
            EXPECT_STREQ("Failed  precondition:pPair != 0", error.Description());
        }
        if (step == 0) {
            ASSERT_TRUE(iterator.moveNext());
            EXPECT_STREQ("v", iterator.value().c_str());
        }
        EXPECT_FALSE(iterator.moveNext());
    }
}
