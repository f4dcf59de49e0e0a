// TRErootInstanceTest.cpp - versions, dirty flag, object registry and merged ids of a root.
#include "TRErootInstance.h"
#include "COLtestSupport.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREmergedIdMap.h"
#include "TREtestSupport.h"

#include <memory>

namespace {

// Tests a root's own bookkeeping: its version count and current version, its dirty flag, the id
// counters kept per type name, the merged ids, and the registry that finds a record by type name
// and id. The first tests need only a bare root. The later ones use a fixture that hangs typed
// records under the root, because the registry is filled by setting ids on records. Clearing a
// root must bring all of this state back to its starting point.
TEST(TRErootInstance, ANewRootHasOneCleanVersionAndNoRecords) {
    TRErootInstance root;
    EXPECT_EQ(1u, root.countOfVersion());
    EXPECT_EQ(0u, root.version());
    EXPECT_FALSE(root.isDirty());
    EXPECT_EQ(nullptr, root.instanceGlobal("Client", 1));
    EXPECT_EQ(&root, root.instance().root());
    EXPECT_EQ(nullptr, root.instance().parent());
    EXPECT_EQ(nullptr, root.mergedIdMap("Client"));
}

TEST(TRErootInstance, ObjectIdsCountPerTypeName) {
    TRErootInstance root;
    EXPECT_EQ(1u, root.nextObjectId("Client"));
    EXPECT_EQ(2u, root.nextObjectId("Client"));
    // Sets the last id used, so the next one is 11. Counters of other type names are not affected.
    root.setNextObjectId("Client", 10);
    EXPECT_EQ(11u, root.nextObjectId("Client"));
    EXPECT_EQ(1u, root.nextObjectId("Server"));
    // Names are exact, and the short ones that share a hash keep their own counters.
    EXPECT_EQ(1u, root.nextObjectId("client"));
    EXPECT_EQ(1u, root.nextObjectId(""));
    EXPECT_EQ(1u, root.nextObjectId("a"));
    EXPECT_EQ(2u, root.nextObjectId(""));

    root.clear();
    EXPECT_EQ(1u, root.nextObjectId("Client"));
}

// The counter goes from 0xFFFFFFFE to 0xFFFFFFFF, the largest 32-bit value. One more step would
// wrap to 0, which stands for no id, so the call must throw instead.
TEST(TRErootInstance, TheLastObjectIdIsNotWrapped) {
    TRErootInstance root;
    root.setNextObjectId("Client", 0xFFFFFFFE);
    EXPECT_EQ(0xFFFFFFFFu, root.nextObjectId("Client"));
    uint32_t code = 0;
    EXPECT_EQ("No object id is left for the type Client",
              errorOf([&] { root.nextObjectId("Client"); }, &code));
    EXPECT_EQ(0x80000100u, code);
    // The failure is not permanent: once the counter is set lower, ids are handed out again.
    root.setNextObjectId("Client", 4);
    EXPECT_EQ(5u, root.nextObjectId("Client"));
}

TEST(TRErootInstance, VersionsAreCountedAndChecked) {
    TRErootInstance root;
    // With a single version, 0 is the only valid index. The refused call must leave the current
    // version as it was.
    expectPrecondition("NewVersionIndex < CountOfVersion", [&] { root.setVersion(1); });
    EXPECT_EQ(0u, root.version());
    // The last remaining version cannot be deleted, so a root always has at least one.
    expectPrecondition("CountOfVersion > 1", [&] { root.deleteVersion(0); });
    EXPECT_EQ(1u, root.countOfVersion());

    root.addVersion(0);
    EXPECT_EQ(2u, root.countOfVersion());
    // Adding a version does not switch to it.
    EXPECT_EQ(0u, root.version());
    root.setVersion(1);
    EXPECT_EQ(1u, root.version());

    expectPrecondition("VersionIndex < CountOfVersion", [&] { root.deleteVersion(2); });
    EXPECT_EQ(2u, root.countOfVersion());
    // Deleting does not adjust the current version. It was 1 and now lies outside the single
    // version left, so it must be set before records are read again.
    root.deleteVersion(0);
    EXPECT_EQ(1u, root.countOfVersion());
    EXPECT_EQ(1u, root.version()); // the caller sets it again
    root.setVersion(0);

    // 65535 is the most a 16-bit count can hold; adding one more would wrap it to 0.
    root.setVersionCount(0xFFFF);
    EXPECT_EQ("Cannot add a version: a root holds at most 65535 versions.",
              errorOf([&] { root.addVersion(0); }));
    EXPECT_EQ(0xFFFFu, root.countOfVersion());
}

TEST(TRErootInstance, DirtyFlagAndCopy) {
    TRErootInstance root;
    root.setDirty();
    EXPECT_TRUE(root.isDirty());

    root.addVersion(0);
    root.nextObjectId("Client");
    // The copy takes the dirty flag but starts with one version and fresh counters, and its record
    // points to the copy as its root, not to the source.
    TRErootInstance copy(root);
    EXPECT_TRUE(copy.isDirty());
    EXPECT_EQ(1u, copy.countOfVersion()); // versions and counters stay with their root
    EXPECT_EQ(1u, copy.nextObjectId("Client"));
    EXPECT_EQ(&copy, copy.instance().root());

    root.resetDirty();
    // Assignment also carries a clean flag over, clearing the one the copy had.
    copy = root;
    EXPECT_FALSE(copy.isDirty());
    copy.setDirty();
    const TRErootInstance& itself = copy;
    // Assigning a root to itself must leave its state alone, so the flag set just before is still
    // there.
    copy = itself;
    EXPECT_TRUE(copy.isDirty());
}

// The old id is the key, so the second entry for 4 replaces the first and two entries remain: 4 to
// 2 and 5 to 1. Two old ids may share a target.
TEST(TRErootInstance, MergedIdsReplaceEarlierEntries) {
    TRErootInstance root;
    root.mergedInstance("Client", 4, 1);
    root.mergedInstance("Client", 4, 2);
    root.mergedInstance("Client", 5, 1);
    const TREmergedIdMap* pMap = root.mergedIdMap("Client");
    ASSERT_NE(nullptr, pMap);
    EXPECT_EQ(2u, pMap->size());
    EXPECT_EQ(2u, *pMap->findValue(4));
    EXPECT_EQ(1u, *pMap->findValue(5));
    EXPECT_EQ(nullptr, root.mergedIdMap("Server"));
    root.clear();
    EXPECT_EQ(nullptr, root.mergedIdMap("Client"));
}

// Records of one type, each held by a slot under the root record.
class TRErootInstanceRegistry : public ::testing::Test {
protected:
    // Makes the slot hold a new record of that type, with this root and the root record as parent.
    // The record lives only as long as its slot.
    TREinstanceComplex& record(TREinstanceSimple& slot, TREtype& type) {
        return static_cast<TREinstanceComplex&>(
            TREinstance::initInstance(slot, eComplex, type, &Root, &Root.instance(), false));
    }

    TestRecordType Client{"Client"};
    TestRecordType Server{"Server"};
    // Declared after the types so that it is destroyed before them. Slots are local to the tests
    // and go before either.
    TRErootInstance Root;
};

TEST_F(TRErootInstanceRegistry, ARecordIsFoundUnderItsTypeNameAndId) {
    TREinstanceSimple slot;
    TREinstanceComplex& client = record(slot, Client);
    client.setObjectId(5);
    EXPECT_EQ(&client, Root.instanceGlobal("Client", 5));
    EXPECT_EQ(nullptr, Root.instanceGlobal("Server", 5));

    // Changing the id must move the entry: 7 finds the record and 5 no longer does.
    client.setObjectId(7);
    EXPECT_EQ(&client, Root.instanceGlobal("Client", 7));
    EXPECT_EQ(nullptr, Root.instanceGlobal("Client", 5));

    // Id 0 means no id, so setting it takes the record out of the registry.
    client.setObjectId(0);
    EXPECT_EQ(nullptr, Root.instanceGlobal("Client", 7));

    TREinstanceComplex outside;
    expectPrecondition("root() != 0", [&] { outside.setObjectId(1); });
    TREinstanceComplex untyped;
    // Gives the record a root but no type. The registry needs both, since the type name is part of
    // the key, and the refused call must leave the id at 0.
    untyped.fixup(&Root, nullptr);
    expectPrecondition("pType != 0", [&] { untyped.setObjectId(1); });
    EXPECT_EQ(0u, untyped.objectId());
}

// Both records hold id 5, but the registry keeps one entry per id and the last one set wins. A
// record may remove an entry only if the entry points to that record.
TEST_F(TRErootInstanceRegistry, ADuplicateIdReplacesAndTheStaleRecordLeavesItAlone) {
    TREinstanceSimple firstSlot;
    // Held by pointer so that this slot, and its record with it, can be destroyed while the first
    // is still in use.
    auto pSecondSlot = std::make_unique<TREinstanceSimple>();
    TREinstanceComplex& first = record(firstSlot, Client);
    TREinstanceComplex& second = record(*pSecondSlot, Client);
    first.setObjectId(5);
    second.setObjectId(5);
    EXPECT_EQ(&second, Root.instanceGlobal("Client", 5));

    // Renumbering the stale record must not unregister the live one.
    first.setObjectId(6);
    EXPECT_EQ(&second, Root.instanceGlobal("Client", 5));
    EXPECT_EQ(&first, Root.instanceGlobal("Client", 6));

    // Takes 5 back, which makes the second record the stale one before it is destroyed.
    first.setObjectId(5);
    EXPECT_EQ(&first, Root.instanceGlobal("Client", 5));
    // Destroying the stale record must not either.
    pSecondSlot.reset();
    EXPECT_EQ(&first, Root.instanceGlobal("Client", 5));

    // Removing the registered record removes the entry.
    Root.removeInstance(&first);
    EXPECT_EQ(nullptr, Root.instanceGlobal("Client", 5));
}

TEST_F(TRErootInstanceRegistry, ARecordMovingToAnotherRootMovesItsRegistration) {
    TRErootInstance other;
    TREinstanceSimple slot;
    TREinstanceComplex& client = record(slot, Client);
    client.setObjectId(3);
    // The new root reaches the record through its slot. The entry must leave the old registry,
    // which would otherwise point to a record it no longer owns.
    slot.fixup(&other, &other.instance());
    EXPECT_EQ(nullptr, Root.instanceGlobal("Client", 3));
    EXPECT_EQ(&client, other.instanceGlobal("Client", 3));
    EXPECT_EQ(&other, client.root());
    slot.fixup(&Root, &Root.instance()); // back, before the other root dies
}

TEST_F(TRErootInstanceRegistry, ClearEmptiesTheRegistryWithoutTheDyingRecordsTouchingIt) {
    std::vector<std::string> log;
    RecordingListener listener("old", log);
    // Uses the root's own record, which clear() replaces, so this pointer must not be followed
    // after that call.
    TREinstanceComplex* pOld = &Root.instance();
    pOld->setType(Client);
    pOld->setObjectId(3);
    pOld->listen(&listener);
    EXPECT_EQ(pOld, Root.instanceGlobal("Client", 3));
    Root.setDirty();
    Root.addVersion(0);
    Root.setVersion(1);

    Root.clear();

    // The old record tells its listener once that it is going away, and nothing else is reported.
    EXPECT_EQ((std::vector<std::string>{"old:disconnect"}), log);
    EXPECT_EQ(nullptr, Root.instanceGlobal("Client", 3));
    EXPECT_FALSE(Root.isDirty());
    EXPECT_EQ(1u, Root.countOfVersion());
    EXPECT_EQ(0u, Root.version());
    EXPECT_EQ(&Root, Root.instance().root());
    EXPECT_FALSE(Root.instance().hasType());
}

// Each name has its own counter, so both records get id 1, and the name alone keeps them apart in
// the registry. "AB" finds nothing because names match whole, not by their beginning.
TEST_F(TRErootInstanceRegistry, ShortTypeNamesAreNamesLikeAnyOther) {
    TestRecordType one{"A"};
    TestRecordType none{""};
    TREinstanceSimple oneSlot;
    TREinstanceSimple noneSlot;
    TREinstanceComplex& a = record(oneSlot, one);
    TREinstanceComplex& unnamed = record(noneSlot, none);
    a.ensureHasObjectId();
    unnamed.ensureHasObjectId();
    EXPECT_EQ(1u, a.objectId());
    EXPECT_EQ(1u, unnamed.objectId());
    EXPECT_EQ(&a, Root.instanceGlobal("A", 1));
    EXPECT_EQ(&unnamed, Root.instanceGlobal("", 1));
    EXPECT_EQ(nullptr, Root.instanceGlobal("AB", 1));
}

} // namespace
