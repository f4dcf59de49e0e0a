// Tests of the intrusive reference count.
#include "COLreference.h"
#include "COLerror.h"

#include <gtest/gtest.h>

namespace {

// Reports its destruction through a flag owned by the test, which can still be read once the
// object is gone.
struct Counted : COLreference {
    explicit Counted(bool* deleted) : Deleted(deleted) {}
    ~Counted() override { *Deleted = true; }
    bool* Deleted;
};

} // namespace

TEST(COLreference, LastReleaseDeletes) {
    bool deleted = false;
    Counted* object = new Counted(&deleted);
    // A new object starts uncounted. Two AddRef calls take it to 2, the first Release to 1, and
    // only the second, reaching 0, deletes it.
    EXPECT_EQ(0, object->countOfReference());
    object->AddRef();
    object->AddRef();
    object->Release();
    EXPECT_FALSE(deleted);
    object->Release();
    EXPECT_TRUE(deleted);
}

TEST(COLreference, MisuseIsAFailedPrecondition) {
    bool deleted = false;
    // Release must fail before it deletes anything, as this object is not on the heap. Its count
    // stays 0, so its normal end is allowed.
    Counted onStack(&deleted);
    try {
        onStack.Release();
        FAIL();
    } catch (const COLerror& e) {
        EXPECT_STREQ("Failed  precondition:m_CountOfRef > 0", e.Description());
    }
    try {
        onStack.clone();
        FAIL();
    } catch (const COLerror& e) {
        EXPECT_STREQ("Failed  precondition:m_CountOfRef > 0", e.Description());
    }
    COLreference* held = new COLreference;
    try {
        delete held; // while nothing counts it: fine
    } catch (...) {
        FAIL();
    }
}

TEST(COLreference, CloneOfTheOnlyReferenceIsTheObjectItself) {
    bool deleted = false;
    Counted* object = new Counted(&deleted);
    // The holder raises the count to 1 and deletes the object at the end of the test; the flag is
    // declared earlier and so is still there to be written.
    COLreferencePtr<Counted> holder(object);
    EXPECT_EQ(1, object->countOfReference());
    EXPECT_EQ(object, object->clone());
    {
        COLreferencePtr<Counted> second(holder);
        EXPECT_EQ(2, object->countOfReference());
    }
    EXPECT_EQ(1, object->countOfReference());
    EXPECT_FALSE(deleted);
}

// An exception can only leave a destructor that is declared to permit it; with the default
// noexcept the program would terminate before the handler is reached.
TEST(COLreference, DestroyingACountedObjectFails) {
    COLreference* object = new COLreference;
    object->AddRef();
    try {
        delete object;
        FAIL();
    } catch (const COLerror& e) {
        EXPECT_STREQ("Failed  precondition:0 == m_CountOfRef", e.Description());
    }
}
