// COLrefVectTest.cpp - growth rule, element moves and ownership of COLrefVect.
#include "COLrefVect.h"
#include "COLownerPtr.h"
#include "COLstring.h"

#include <gtest/gtest.h>

#include <vector>

TEST(COLrefVectResizeFunc, GrowsByHalfRoundedUp) {
    struct Row {
        uint32_t current, required, expected;
    };
    const Row rows[] = {
        {0, 1, 1},    {0, 10, 12},
        {10, 11, 15}, {5, 3, 5}, // large enough already: unchanged
        {1, 2, 2},    {3, 4, 5},
        {12, 13, 18}, {0xC0000000u, 0xF0000000u, 0xFFFFFFFFu}, // growing past the top stops there
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.expected, COLrefVectResizeFunc(row.current, row.required))
            << row.current << " -> " << row.required;
    }
}

TEST(COLrefVect, PushBackGrowthSequence) {
    COLrefVect<int> vect;
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 315; ++i) {
        vect.push_back(i);
        if (capacities.empty() || capacities.back() != vect.capacity()) {
            capacities.push_back(vect.capacity());
        }
    }
    const std::vector<uint32_t> expected = {1, 2, 3, 5, 8, 12, 18, 27, 41, 62, 93, 140, 210, 315};
    EXPECT_EQ(expected, capacities);
    for (int i = 0; i < 315; ++i) {
        ASSERT_EQ(i, vect[i]);
    }
}

TEST(COLrefVect, ConstructorsTakeTheInitialCapacity) {
    EXPECT_EQ(0u, COLrefVect<int>().capacity());
    EXPECT_EQ(7u, COLrefVect<int>(7).capacity());
    COLrefVect<int> three(99, 4, 99);
    EXPECT_EQ(4u, three.capacity());
    EXPECT_EQ(0u, three.size());
}

TEST(COLrefVect, InsertRemoveAndResize) {
    COLrefVect<int*> vect;
    int a = 1, b = 2, c = 3;
    vect.push_back(&a);
    vect.insert(&b, 0); // [b, a]
    vect.insert(&c, 2); // at the size: appends
    EXPECT_EQ(&b, vect[0]);
    EXPECT_EQ(&a, vect[1]);
    EXPECT_EQ(&c, vect.back());

    vect.remove(0); // [a, c]
    ASSERT_EQ(2u, vect.size());
    EXPECT_EQ(&a, vect[0]);
    EXPECT_EQ(&c, vect[1]);

    // Removing the only element leaves a null slot behind.
    COLrefVect<int*> one;
    one.push_back(&a);
    one.remove(0);
    EXPECT_EQ(0u, one.size());
    one.resize(1);
    EXPECT_EQ(nullptr, one[0]);

    // Shrinking resets, growing reserves and fills with defaults, even over a popped slot.
    COLrefVect<COLstring> strings;
    strings.push_back("x");
    strings.push_back("y");
    EXPECT_STREQ("y", strings.pop_back().c_str());
    strings.resize(3);
    EXPECT_EQ(3u, strings.size());
    EXPECT_STREQ("x", strings[0].c_str());
    EXPECT_TRUE(strings[1].is_null());
    EXPECT_TRUE(strings[2].is_null());
    strings.resize(0);
    EXPECT_EQ(0u, strings.size());
    EXPECT_EQ(3u, strings.capacity()); // never shrinks

    strings.reserve(10);
    EXPECT_EQ(COLrefVectResizeFunc(3, 10), strings.capacity());
}

TEST(COLrefVect, OwnElementsAsArguments) {
    // Growing (push_back) and shifting (insert) must not read an element from a moved array.
    COLrefVect<COLstring> vect(1);
    vect.push_back("first");
    vect.push_back(vect[0]);
    vect.insert(vect[1], 0);
    ASSERT_EQ(3u, vect.size());
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ("first", vect[i].c_str());
    }
}

namespace {

// Records every move that goes through itemCopy.
class CountingVect : public COLrefVect<int> {
public:
    int Copies = 0;

protected:
    void itemCopy(int& destination, int& source) override {
        ++Copies;
        destination = source;
    }
};

struct Counted {
    explicit Counted(int& deaths) : Deaths(deaths) {}
    virtual ~Counted() { ++Deaths; }
    int& Deaths;
};

} // namespace

TEST(COLrefVect, MovesGoThroughItemCopy) {
    CountingVect vect;
    for (int i = 0; i < 5; ++i) {
        vect.push_back(i); // grows to 1, 2, 3 and 5, moving 0, 1, 2 and 3 elements
    }
    const int afterGrowth = vect.Copies;
    EXPECT_EQ(0 + 1 + 2 + 3, afterGrowth);
    vect.insert(9, 1); // full at 5: grows (5 moves), then shifts 4
    EXPECT_EQ(afterGrowth + 5 + 4, vect.Copies);
    vect.remove(0); // shifts 5 down
    EXPECT_EQ(afterGrowth + 5 + 4 + 5, vect.Copies);
}

TEST(COLrefVect, CopyAndAssignCopyTheElements) {
    COLrefVect<int> source;
    for (int i = 0; i < 4; ++i) {
        source.push_back(i);
    }
    COLrefVect<int> copy(source);
    COLrefVect<int> assigned(1);
    assigned.push_back(42);
    assigned = source;
    for (const COLrefVect<int>* vect : {&copy, &assigned}) {
        EXPECT_EQ(source.size(), vect->size());
        EXPECT_EQ(source.capacity(), vect->capacity());
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(int(i), (*vect)[i]);
        }
    }
}

TEST(COLrefVect, OwningPointersDeleteOnceWhenOverwrittenRemovedOrDestroyed) {
    int deaths = 0;
    {
        COLrefVect<COLownerPtr<Counted>> vect;
        for (int i = 0; i < 4; ++i) {
            vect.push_back(COLownerPtr<Counted>(new Counted(deaths))); // growth moves ownership
        }
        EXPECT_EQ(0, deaths);
        vect.remove(1); // deleted once; the shifted ones keep theirs
        EXPECT_EQ(1, deaths);
        vect[0] = COLownerPtr<Counted>(new Counted(deaths)); // overwritten
        EXPECT_EQ(2, deaths);
        {
            COLownerPtr<Counted> dropped = vect.pop_back(); // the caller now owns it
            EXPECT_TRUE(dropped.owns);
        }
        EXPECT_EQ(3, deaths);
    }
    EXPECT_EQ(5, deaths); // the two left

    // The same for pointers that do not own: nothing is deleted.
    Counted kept(deaths);
    {
        COLrefVect<COLownerPtr<Counted>> vect;
        vect.push_back(COLownerPtr<Counted>(&kept, false));
    }
    EXPECT_EQ(5, deaths);
}
