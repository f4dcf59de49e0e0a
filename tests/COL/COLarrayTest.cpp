// COLarrayTest.cpp - growth, insertion and removal of COLarray and its untyped core.
#include "COLarray.h"
#include "COLerror.h"

#include <gtest/gtest.h>

#include <vector>

// Checks how the growable array sizes, shifts, copies and releases its storage, through the typed
// COLarray and through a small subclass of the untyped COLvoidArray. The capacity rule is tested
// alone first, then seen at work as elements arrive one by one. Later tests read data() beyond
// size() to tell what stays in the storage, and the last one makes an allocation fail to show that
// an append either happens whole or leaves the array as it was.
TEST(COLpowerOfTwoCapacity, SmallestPowerOfTwoAbove) {
    const std::pair<uint32_t, uint32_t> rows[] = {
        {0, 1}, {1, 2},  {2, 4},       {3, 4},       {4, 8},
        {7, 8}, {8, 16}, {1000, 1024}, {1024, 2048}, {0x7FFFFFFF, 0x80000000}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.second, COLpowerOfTwoCapacity(row.first)) << row.first;
    }
    // The next power of two would be 2^32, which a 32-bit capacity cannot hold, so the call raises
    // an error instead of wrapping to 0.
    try {
        COLpowerOfTwoCapacity(0x80000000);
        FAIL();
    } catch (const COLerror& error) {
        EXPECT_STREQ("Out of memory", error.Description());
        EXPECT_EQ(0x80000500u, error.Code());
    }
}

TEST(COLarray, AppendingDoublesTheCapacity) {
    COLarray<unsigned char> array;
    EXPECT_EQ(nullptr, array.data());
    std::vector<uint32_t> capacities;
    for (unsigned i = 0; i < 17; ++i) {
        array.addItem(static_cast<unsigned char>(i));
        capacities.push_back(array.capacity());
    }
    // A full array grows when the next element comes: 2, 4, 8, 16, 32.
    const std::vector<uint32_t> expected = {2, 2, 4, 4, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32};
    EXPECT_EQ(expected, capacities);
    for (unsigned i = 0; i < 17; ++i) {
        EXPECT_EQ(i, array[i]);
    }
}

TEST(COLarray, InsertRemoveAndRelease) {
    COLarray<unsigned int> array;
    array.addItem(1);
    array.addItem(2);
    array.insertItem(5, 0);
    ASSERT_EQ(3u, array.size());
    // The third element finds the two slots full, and the power of two above 3 is 4.
    EXPECT_EQ(4u, array.capacity());
    EXPECT_EQ(5u, array[0]);
    EXPECT_EQ(1u, array[1]);
    EXPECT_EQ(2u, array[2]);

    array.remove(0);
    ASSERT_EQ(2u, array.size());
    EXPECT_EQ(1u, array[0]);
    EXPECT_EQ(2u, array[1]);
    EXPECT_EQ(2u, array.data()[2]); // the old last element stays in the storage, unused

    array.insertItem(9, 2); // at the size: appends
    EXPECT_EQ(9u, array[2]);

    array.resize(1); // shrinking keeps the storage
    EXPECT_EQ(4u, array.capacity());
    EXPECT_EQ(9u, array.data()[2]);

    // Size 0 is the case that gives the storage back; the shrink to 1 above did not.
    array.resize(0);
    EXPECT_EQ(0u, array.capacity());
    EXPECT_EQ(nullptr, array.data());
}

TEST(COLarray, InsertsItsOwnElements) {
    COLarray<COLstring> array;
    array.addItem("a");
    array.addItem("b"); // full at 2: the next insertion grows
    // The argument refers to an element inside the array, while this insertion both replaces the
    // storage and shifts the elements. The value must survive both: [a, b] becomes [b, a, b], then
    // [b, a, b, b].
    array.insertItem(array[1], 0);
    array.insertItem(array[0], 3);
    const char* expected[] = {"b", "a", "b", "b"};
    ASSERT_EQ(4u, array.size());
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(expected[i], array[i].c_str());
    }
}

TEST(COLarray, CopiesDeeply) {
    COLarray<COLstring> array;
    array.addItem("one");
    array.addItem("two");
    COLarray<COLstring> copy(array);
    array[0] = "changed";
    ASSERT_EQ(2u, copy.size());
    EXPECT_STREQ("one", copy[0].c_str());
    EXPECT_STREQ("two", copy[1].c_str());
}

namespace {

// An array whose storage can be refused.
class RefusingArray : public COLvoidArray {
public:
    RefusingArray() : COLvoidArray(sizeof(int)) {}
    // The release has to happen here: once the base destructor runs, the overrides below can no
    // longer be reached by virtual calls.
    ~RefusingArray() override { resize(0); }
    bool Refuse = false;

protected:
    void* allocateItems(uint32_t count) override { return Refuse ? nullptr : new int[count]; }
    void freeItems(void* storage) override { delete[] static_cast<int*>(storage); }
    void copyItem(const void* source, void* destination) override {
        *static_cast<int*>(destination) = *static_cast<const int*>(source);
    }
};

} // namespace

TEST(COLarray, OutOfMemoryLeavesTheArrayUnchanged) {
    RefusingArray array;
    const int one = 1;
    array.addItem(&one);
    // Two elements fill the capacity of 2, so the third append must allocate and meets the
    // refusal.
    array.addItem(&one);
    void* storage = array.data();
    array.Refuse = true;
    try {
        array.addItem(&one);
        FAIL() << "no error";
    } catch (const COLerror& error) {
        EXPECT_STREQ("Out of memory", error.Description());
        EXPECT_EQ(0x80000500u, error.Code());
    }
    EXPECT_EQ(2u, array.size());
    EXPECT_EQ(2u, array.capacity());
    EXPECT_EQ(storage, array.data());
}
