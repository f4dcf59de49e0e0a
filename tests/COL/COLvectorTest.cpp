// COLvectorTest.cpp - COLvector and the indexed vector core: growth, element life, ownership.
#include "COLvector.h"
#include "COLownerPtr.h"
#include "COLvoidVectorIndexedArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records constructions and destructions by id, and can refuse to be copied.
struct Tracked {
    // Static, so entries from earlier tests stay until a test clears the log.
    static std::vector<std::string> Log;
    static bool RefuseCopy;

    Tracked() : Id(0) { Log.push_back("new 0"); }
    // Logs nothing, so a temporary passed to the vector shows up only when it is destroyed.
    explicit Tracked(int id) : Id(id) {}
    Tracked(const Tracked& other) : Id(other.Id) {
        // Thrown before the log entry: a refused copy leaves no trace and never becomes an object
        // whose destructor would log.
        if (RefuseCopy) {
            throw COLerror("copy refused", 7);
        }
        Log.push_back("copy " + std::to_string(Id));
    }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { Log.push_back("delete " + std::to_string(Id)); }
    int Id;
};
std::vector<std::string> Tracked::Log;
bool Tracked::RefuseCopy = false;

struct Counted {
    explicit Counted(int& deaths) : Deaths(deaths) {}
    virtual ~Counted() { ++Deaths; }
    int& Deaths;
};

template <class T>
using IndexedVector = COLvectorImpl<T, COLvoidVectorIndexedArray>;

// The behaviour both vector cores share.
template <class V>
class COLvectorBoth : public ::testing::Test {};

using VectorTypes = ::testing::Types<COLvector<COLstring>, IndexedVector<COLstring>>;
TYPED_TEST_SUITE(COLvectorBoth, VectorTypes);

} // namespace

TYPED_TEST(COLvectorBoth, CapacitiesArePowersOfTwo) {
    TypeParam appended;
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 9; ++i) {
        appended.push_back(COLstring(std::to_string(i).c_str()));
        capacities.push_back(appended.capacity());
    }
    // Each step is taken when the vector is full: the first element gives 2, the third 4, the
    // fifth 8 and the ninth 16.
    const std::vector<uint32_t> expected = {2, 2, 4, 4, 8, 8, 8, 8, 16};
    EXPECT_EQ(expected, capacities);

    TypeParam three;
    for (int i = 0; i < 3; ++i) {
        three.push_back("x");
    }
    EXPECT_EQ(4u, three.capacity());

    TypeParam resized;
    resized.resize(8);
    // resize(8) gives 16, while the first eight push_back calls above stopped at 8.
    EXPECT_EQ(16u, resized.capacity());
    ASSERT_EQ(8u, resized.size());
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_TRUE(resized[i].is_null());
    }
    resized.clear();
    EXPECT_EQ(0u, resized.size());
    EXPECT_EQ(16u, resized.capacity()); // never shrinks
}

TYPED_TEST(COLvectorBoth, InsertRemoveAndPopBack) {
    TypeParam vector;
    vector.push_back("b");
    vector.insert("a", 0);
    vector.insert("d", 2); // at the size: appends
    vector.insert("c", 2);
    ASSERT_EQ(4u, vector.size());
    const char* expected[] = {"a", "b", "c", "d"};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(expected[i], vector[i].c_str());
    }
    vector.remove(1);
    vector.remove(vector.size() - 1); // the same as pop_back
    vector.pop_back();
    ASSERT_EQ(1u, vector.size());
    EXPECT_STREQ("a", vector[0].c_str());
    // Own elements as the value, with and without growth.
    vector.push_back(vector[0]);
    vector.push_back(vector[1]);
    // The value is a reference into the vector itself, so making room at the front must not spoil
    // it before it is copied.
    vector.insert(vector[2], 0);
    ASSERT_EQ(4u, vector.size());
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ("a", vector[i].c_str());
    }
}

TYPED_TEST(COLvectorBoth, CopiesDeeply) {
    TypeParam vector;
    vector.push_back("one");
    vector.push_back("two");
    TypeParam copy(vector);
    TypeParam assigned;
    assigned.push_back("gone");
    assigned = vector;
    vector[0] = "changed";
    for (const TypeParam* other : {&copy, &assigned}) {
        ASSERT_EQ(2u, other->size());
        EXPECT_STREQ("one", (*other)[0].c_str());
        EXPECT_STREQ("two", (*other)[1].c_str());
    }
}

TEST(COLvector, ElementsAreConstructedAndDestroyedInAscendingOrder) {
    Tracked::Log.clear();
    {
        COLvector<Tracked> vector;
        // Each of these calls logs a copy for the element and then a delete for the temporary, not
        // for the element.
        vector.push_back(Tracked(1));
        vector.push_back(Tracked(2));
        vector.push_back(Tracked(3)); // grows: bytes move, nothing is copied or destroyed
        vector.resize(5);
        // The ids are 1 2 3 0 0 here. Removing index 1 destroys id 2 and leaves 1 3 0 0, and the
        // next resize destroys the last 0.
        vector.remove(1);
        vector.resize(3);
    }
    const std::vector<std::string> expected = {
        "copy 1",   "delete 1", "copy 2",   "delete 2", "copy 3", "delete 3", "new 0", "new 0",
        "delete 2",                         // remove(1)
        "delete 0",                         // resize(3) from 4
        "delete 1", "delete 3", "delete 0", // the destructor, ascending
    };
    EXPECT_EQ(expected, Tracked::Log);
}

TEST(COLvector, ThrowingCopyLeavesTheVectorAsItWas) {
    COLvector<Tracked> vector;
    vector.push_back(Tracked(1));
    vector.push_back(Tracked(2));
    const Tracked three(3);
    Tracked::RefuseCopy = true;
    try {
        // Both slots are in use, so insert has to grow as well as copy, and the copy throws.
        vector.insert(three, 0);
        ADD_FAILURE() << "no error";
    } catch (const COLerror& error) {
        EXPECT_STREQ("copy refused", error.Description()); // passed on unchanged
        EXPECT_EQ(7u, error.Code());
    }
    // The flag is static and would make copies in later tests throw.
    Tracked::RefuseCopy = false;
    ASSERT_EQ(2u, vector.size());
    EXPECT_EQ(1, vector[0].Id);
    EXPECT_EQ(2, vector[1].Id);
    EXPECT_EQ(4u, vector.capacity()); // the growth may stay
}

TEST(COLvector, OwnerPointersDeleteWhatTheyOwn) {
    int deaths = 0;
    // Lives on the stack outside the block, so the vector must not delete it and is gone before
    // it. deaths is declared first, so the destructor of kept can still count into it.
    Counted kept(deaths);
    {
        COLvector<COLownerPtr<Counted>> vector;
        vector.resize(2); // new elements: not owning, null
        EXPECT_FALSE(vector[0].owns);
        EXPECT_EQ(nullptr, vector[0].object);
        vector[0].object = new Counted(deaths);
        vector[0].owns = true;
        vector[1] = COLownerPtr<Counted>(&kept, false);
        // Ownership has to pass from the temporary to the element. If both owned the object, the
        // temporary would delete it at once and deaths would not be 0 below.
        vector.push_back(COLownerPtr<Counted>(new Counted(deaths))); // grows: bytes move
        vector.insert(COLownerPtr<Counted>(new Counted(deaths)), 0);
        EXPECT_EQ(0, deaths);
        vector.remove(0);
        EXPECT_EQ(1, deaths);
        vector.clear();
        // clear() deletes the two owned objects that are left, the one at index 0 and the one
        // pushed back; kept is not counted.
        EXPECT_EQ(3, deaths);
        vector.push_back(COLownerPtr<Counted>(new Counted(deaths)));
    }
    EXPECT_EQ(4, deaths); // destroyed with the vector; kept is alive
}

TEST(COLvoidVectorIndexedArray, ElementsStayInTheirSlots) {
    IndexedVector<COLstring> vector;
    for (const char* text : {"a", "b", "c", "d", "e"}) {
        vector.push_back(text);
    }
    // Eight slots are enough for the seven elements this test reaches, so no growth can change the
    // addresses noted below.
    ASSERT_EQ(8u, vector.capacity());
    std::vector<const COLstring*> before;
    for (uint32_t i = 0; i < 5; ++i) {
        before.push_back(&vector[i]);
    }
    vector.insert("x", 0);
    // x a b c d e becomes x a b y c d e, and the following remove(1) takes out a.
    vector.insert("y", 3);
    vector.remove(1);
    vector.push_back("z");
    // x b y c d e z: inserting and removing reordered positions, not elements.
    const char* expected[] = {"x", "b", "y", "c", "d", "e", "z"};
    ASSERT_EQ(7u, vector.size());
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_STREQ(expected[i], vector[i].c_str());
    }
    // b, c, d and e are now at positions 1, 3, 4 and 5, yet their addresses are those noted
    // before. before[0] is left out because a was removed.
    EXPECT_EQ(before[1], &vector[1]);
    EXPECT_EQ(before[2], &vector[3]);
    EXPECT_EQ(before[3], &vector[4]);
    EXPECT_EQ(before[4], &vector[5]);
    EXPECT_EQ(8u, vector.capacity()); // used plus free slots
}
