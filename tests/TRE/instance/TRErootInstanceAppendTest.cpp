// TRErootInstanceAppendTest.cpp - appending the versions of another root, with its ids and Id steps.
#include "TREinstanceIteration.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TREmergedIdMap.h"
#include "TREobjectIdRenumberVisitor.h"
#include "TREreferenceIdRemapVisitor.h"
#include "TREreferenceStepId.h"
#include "TREsampleRecords.h"
#include "TREtestSupport.h"

#include "COLtestSupport.h"

#include <string>
#include <vector>

namespace {

// Tests what appending one root to another does to the versions, object ids and Id steps of the
// receiving root. Small trees are built with chosen ids, the append is run, and the result is read
// back version by version, because records and steps read whichever version their root is
// currently on. The expected flow is that the other tree's ids are renumbered, records in the same
// place are merged, and Id steps then follow the merged ids. Later tests drive the merged id map
// and the remap and renumber visitors directly, without an append.
const char* const Item = "SampleItem";

std::string text(const COLstring& value) { return std::string(value.c_str(), value.size()); }

/// A root holding an AppendTree, with as many versions as asked.
struct Tree {
    // The versions are added before anything is set, and adding one leaves the root on version 0,
    // so a new tree is ready to be edited there.
    explicit Tree(uint16_t versions = 1) {
        Record.initialize(Root.instance());
        for (uint16_t v = 1; v < versions; ++v) {
            Root.addVersion(0);
        }
    }
    TREinstanceComplex& first() { return Record.first().instance(); }
    TREinstanceComplex& second() { return Record.second().instance(); }
    void setStep(const char* typeName, unsigned int objectId) {
        Record.step().setObjectTypeName(typeName);
        Record.step().setObjectId(objectId);
    }
    /// What read gives in that version; the current version stays.
    template <class Read>
    std::string inVersion(uint16_t version, Read read) {
        // The result is taken as a string before switching back, since the same record would read
        // differently once the version changes.
        const uint16_t current = Root.version();
        Root.setVersion(version);
        const std::string result = read();
        Root.setVersion(current);
        return result;
    }
    /// The step's "TypeName.ObjectId" in that version.
    std::string stepIn(uint16_t version) {
        // A step that was never set gives ".0": an empty type name and id 0.
        return inVersion(version, [this] {
            return text(Record.step().objectTypeName()) + "." + std::to_string(Record.step().objectId());
        });
    }
    std::string firstNameIn(uint16_t version) {
        return inVersion(version, [this] { return text(Record.first().name()); });
    }
    /// Names the first item "<prefix> <version>" in each version.
    void nameFirstInEachVersion(const std::string& prefix) {
        // Leaves the root on its last version, so a caller that needs another one must set it
        // afterwards.
        for (uint16_t v = 0; v < Root.countOfVersion(); ++v) {
            Root.setVersion(v);
            Record.first().setName(COLstring((prefix + " " + std::to_string(v)).c_str()));
        }
    }

    // Root is declared before Record so that it is destroyed after it; Record is bound to the
    // root's instance.
    TRErootInstance Root;
    TREsampleIdTree Record;
};

/// Items 1 and 2 with the counter at 2, and a step naming item 1: appended, they become 3 and 4.
void numberAsTheOtherTree(Tree& other) {
    other.first().setObjectId(1);
    other.second().setObjectId(2);
    // The counter holds the last id used, not the next one, so 2 here makes 3 the next id handed
    // out.
    other.Root.setNextObjectId(Item, 2);
    other.setStep(Item, 1);
}

using TRErootInstanceAppend = TREfreshRegistry;

// The other root's version v lands at this root's old count plus v, and the current version does
// not move. With 2 versions here and 2 there, the count becomes 4 and the other's version 1 is
// read at 3.
TEST_F(TRErootInstanceAppend, TheOtherRootsVersionsFollowThisRootsOwn) {
    const struct {
        uint16_t Versions;
        uint16_t Current;
        uint16_t OtherVersions;
    } cases[] = {{1, 0, 1}, {1, 0, 2}, {2, 1, 2}, {3, 2, 1}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.Versions) + "+" + std::to_string(entry.OtherVersions));
        Tree mine(entry.Versions);
        mine.nameFirstInEachVersion("mine");
        mine.Root.setVersion(entry.Current);
        Tree other(entry.OtherVersions);
        other.nameFirstInEachVersion("other");

        mine.Root.appendVersion(other.Root);

        EXPECT_EQ(entry.Versions + entry.OtherVersions, mine.Root.countOfVersion());
        EXPECT_EQ(entry.Current, mine.Root.version());
        for (uint16_t v = 0; v < entry.Versions; ++v) {
            EXPECT_EQ("mine " + std::to_string(v), mine.firstNameIn(v));
        }
        for (uint16_t v = 0; v < entry.OtherVersions; ++v) {
            EXPECT_EQ("other " + std::to_string(v),
                      mine.firstNameIn(static_cast<uint16_t>(entry.Versions + v)));
        }
        // No ids anywhere: none appear and nothing was merged.
        EXPECT_EQ(0u, mine.first().objectId());
        EXPECT_EQ(0u, mine.second().objectId());
        EXPECT_EQ(nullptr, mine.Root.mergedIdMap(Item));
        // The first id is still free, so the append drew none from the other root's counter. This
        // call itself uses one up, which is harmless as the last check of the round.
        EXPECT_EQ(1u, other.Root.nextObjectId(Item));
    }
}

TEST_F(TRErootInstanceAppend, TreesWithoutStepsOrTypes) {
    // Neither root record has a type, yet the append still has to count 1 + 1 versions.
    TRErootInstance bare;
    TRErootInstance otherBare;
    bare.appendVersion(otherBare);
    EXPECT_EQ(2u, bare.countOfVersion());

    // No Id step has been used in this registry yet.
    TRErootInstance mine;
    TRErootInstance other;
    TREsampleItem item;
    item.initialize(mine.instance());
    TREsampleItem otherItem;
    otherItem.initialize(other.instance());
    otherItem.setName("appended");
    mine.appendVersion(other);
    // The item is bound to this root, so moving the root to version 1 makes it read what was
    // version 0 of the other root.
    mine.setVersion(1);
    EXPECT_EQ("appended", text(item.name()));
}

// The other tree's items go from 1 and 2 to 3 and 4, and its step from 1 to 3. The ids end up on
// this tree's own records, so the registry must return the addresses of those records.
TEST_F(TRErootInstanceAppend, TheOtherTreeIsRenumberedAndItsIdStepsFollow) {
    Tree mine;
    Tree other;
    numberAsTheOtherTree(other);

    mine.Root.appendVersion(other.Root);

    // This tree's records had no ids: they take the renumbered ones of the other tree.
    EXPECT_EQ(3u, mine.first().objectId());
    EXPECT_EQ(4u, mine.second().objectId());
    EXPECT_EQ(&mine.first(), mine.Root.instanceGlobal(Item, 3));
    EXPECT_EQ(&mine.second(), mine.Root.instanceGlobal(Item, 4));
    // This root's own version had no step set, and the append must not write one into it.
    EXPECT_EQ(".0", mine.stepIn(0));
    EXPECT_EQ("SampleItem.3", mine.stepIn(1));
    // The other root's counter supplied 3 and 4, moving from 2 to 4, so its next id is 5.
    EXPECT_EQ(5u, other.Root.nextObjectId(Item));
    EXPECT_EQ(nullptr, mine.Root.mergedIdMap(Item));
}

// After renumbering, the other items are 3 and 4. The first record here already has 7 and keeps
// it, so 3 is merged into 7; the second has no id and takes 4. Steps of that type naming 3 must
// therefore end at 7, in the old version as well as the appended one.
TEST_F(TRErootInstanceAppend, AKeptIdTakesTheIdStepsOfTheIdMergedIntoIt) {
    const struct {
        const char* MyStepType;
        unsigned int MyStepId;
        const char* MyStepAfter;
        const char* AppendedStepAfter;
    } cases[] = {
        {Item, 3, "SampleItem.7", "SampleItem.7"},       // names the merged record: follows it
        {Item, 4, "SampleItem.4", "SampleItem.7"},       // the other record took 4 here
        {"Elsewhere", 3, "Elsewhere.3", "SampleItem.7"}, // another type's ids are not merged
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.MyStepType) + "." + std::to_string(entry.MyStepId));
        Tree mine;
        mine.first().setObjectId(7);
        mine.setStep(entry.MyStepType, entry.MyStepId);
        Tree other;
        numberAsTheOtherTree(other);

        mine.Root.appendVersion(other.Root);

        EXPECT_EQ(7u, mine.first().objectId());
        EXPECT_EQ(4u, mine.second().objectId());
        EXPECT_EQ(&mine.first(), mine.Root.instanceGlobal(Item, 7));
        EXPECT_EQ(entry.MyStepAfter, mine.stepIn(0));
        EXPECT_EQ(entry.AppendedStepAfter, mine.stepIn(1));
        // The merge of 3 into 7 matters only during the append; a leftover entry would redirect
        // ids in a later one.
        EXPECT_EQ(nullptr, mine.Root.mergedIdMap(Item));
        // The other root's record has given up its id by the time the append returns.
        EXPECT_EQ(0u, other.first().objectId());
    }
}

// The records here hold 4 and 3 where the renumbered ones hold 3 and 4. Following 3 leads to 4 and
// then back to 3, so there is no final id for a step to take and the append must throw.
TEST_F(TRErootInstanceAppend, MergesThatSwapIdsAreRefused) {
    Tree mine(2);
    mine.first().setObjectId(4);
    mine.second().setObjectId(3);
    mine.setStep(Item, 3);
    // Moves off version 0 so that the check after the error can tell a restored version from a
    // reset one.
    mine.Root.setVersion(1);
    Tree other;
    numberAsTheOtherTree(other);

    // Merged: the other's 3 is now 4 and its 4 is now 3.
    try {
        mine.Root.appendVersion(other.Root);
        ADD_FAILURE() << "no error";
    } catch (const COLerror& error) {
        EXPECT_EQ(0x80000100u, error.Code());
        EXPECT_EQ("The merged object ids starting at 3 lead back to 3.", text(error.Description()));
    }
    // The current version must be put back even when the append ends in an error.
    EXPECT_EQ(1u, mine.Root.version());
}

/// A root holding a client whose routes are records with ids.
struct RouteTree {
    RouteTree() { Client.initialize(Root.instance()); }
    TREinstanceVector& routes() {
        return static_cast<TREinstanceVector&>(Root.instance().member(COLstring("Routes")));
    }
    /// A new route at the end, with the next id of this root.
    TREinstanceComplex& addRoute() {
        // The id comes from this root's counter, which all its versions share; the first route of
        // a new root gets 1.
        auto& route = static_cast<TREinstanceComplex&>(routes().push_back());
        route.ensureHasObjectId();
        return route;
    }

    TRErootInstance Root;
    TREsampleClient Client;
};

// Both roots start with routes 1 and 2. The other's become 3 and 4, and this root's counter must
// rise to 4, or the next new route would reuse an id that was just taken in.
TEST_F(TRErootInstanceAppend, NewRecordsTakeIdsPastThoseTakenIn) {
    const char* const Route = "SampleRoute";
    RouteTree mine;
    mine.addRoute();
    mine.addRoute();
    RouteTree other;
    other.addRoute();
    other.addRoute();

    mine.Root.appendVersion(other.Root);

    mine.Root.setVersion(1);
    ASSERT_EQ(2u, mine.routes().size());
    TREinstanceComplex& appended = static_cast<TREinstanceComplex&>(mine.routes()[0]);
    EXPECT_EQ(3u, appended.objectId());
    EXPECT_EQ(5u, mine.addRoute().objectId());
    // The reference was taken before another route was pushed, so this also checks that the
    // registered record did not move when the vector grew.
    EXPECT_EQ(&appended, mine.Root.instanceGlobal(Route, 3));
    EXPECT_EQ(4u, static_cast<TREinstanceComplex&>(mine.routes()[1]).objectId());
    mine.Root.setVersion(0);
    // Going back to version 0 does not rewind the counter: 5 was used in version 1, so 6 comes
    // next.
    EXPECT_EQ(6u, mine.addRoute().objectId());

    // A counter already past the ids taken in stays where it is; another type's is not raised.
    RouteTree ahead;
    ahead.addRoute();
    // The next id here is 10, and the append must not lower the counter to the smaller id that it
    // takes in.
    ahead.Root.setNextObjectId(Route, 9);
    ahead.Root.setNextObjectId("Elsewhere", 1);
    RouteTree more;
    more.addRoute();
    ahead.Root.appendVersion(more.Root);
    EXPECT_EQ(10u, ahead.Root.nextObjectId(Route));
    EXPECT_EQ(2u, ahead.Root.nextObjectId("Elsewhere"));
}

// Entries chain, so 1 goes to 2 and then to 5. An id without an entry, such as 9, is its own
// answer, and an id mapped to itself, such as 6, ends the chain instead of counting as a loop.
TEST(TREmergedIdMap, RemapFollowsMergesToTheLast) {
    TREmergedIdMap map;
    map.setValue(1, 2);
    map.setValue(2, 5);
    map.setValue(6, 6);
    const struct {
        uint32_t From;
        uint32_t To;
    } cases[] = {{1, 5}, {2, 5}, {5, 5}, {6, 6}, {9, 9}};
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.To, map.remap(entry.From)) << entry.From;
    }
    // Closes the loop 1, 2, 5, 1, so remap must throw rather than run forever. Id 9 is not on the
    // loop and still resolves.
    map.setValue(5, 1);
    EXPECT_THROW(map.remap(2), COLerror);
    EXPECT_EQ(9u, map.remap(9));
}

TEST_F(TRErootInstanceAppend, RemappingReachesEveryVersionOfAStep) {
    const struct {
        unsigned int Ids[2];
        const char* TypeName;
        unsigned int After[2];
    } cases[] = {
        {{3, 3}, Item, {7, 7}}, // one id shared by both versions
        {{3, 5}, Item, {7, 5}},
        {{3, 3}, "Elsewhere", {3, 3}},
        {{3, 3}, "", {3, 3}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.TypeName) + "." + std::to_string(entry.Ids[1]));
        Tree tree(2);
        tree.setStep(entry.TypeName, entry.Ids[0]);
        tree.Root.setVersion(1);
        tree.setStep(entry.TypeName, entry.Ids[1]);
        // Records the merge by hand, so the visitor runs without an append. The dirty flag is then
        // reset because building the tree may have set it.
        tree.Root.mergedInstance(Item, 3, 7);
        tree.Root.resetDirty();
        TREreferenceStepId& heldStep = tree.Record.step();

        TREreferenceIdRemapVisitor remap(tree.Root);
        TREinstanceIteration().start(tree.Root.instance(), remap);
        // A step object bound before still reads its record.
        EXPECT_EQ(&heldStep, &tree.Record.step());
        // The root is still on version 1, so the held step shows that version's id.
        EXPECT_EQ(entry.After[1], heldStep.objectId());

        const std::string typeName(entry.TypeName);
        EXPECT_EQ(typeName + "." + std::to_string(entry.After[0]), tree.stepIn(0));
        EXPECT_EQ(typeName + "." + std::to_string(entry.After[1]), tree.stepIn(1));
        EXPECT_EQ(1u, tree.Root.version());
        // Nothing to remap writes nothing.
        EXPECT_EQ(entry.After[0] != entry.Ids[0], tree.Root.isDirty());
    }
}

// A record can have a different type in each version. The visitor must judge it version by
// version: 3 becomes 7 in version 0, while in version 1 the record stays an item.
TEST_F(TRErootInstanceAppend, ARecordIsRemappedOnlyInTheVersionsWhereItIsAStep) {
    Tree tree(2);
    tree.setStep(Item, 3);
    // In version 1 the step's record is an item.
    tree.Root.setVersion(1);
    TREinstanceComplex& record = tree.Record.step().instance();
    record.setType(tree.first().type());
    ASSERT_NE(0, record.countOfType());
    tree.Root.mergedInstance(Item, 3, 7);

    TREreferenceIdRemapVisitor remap(tree.Root);
    TREinstanceIteration().start(tree.Root.instance(), remap);

    EXPECT_EQ(1u, tree.Root.version());
    EXPECT_STREQ(Item, record.type().name());
    tree.Root.setVersion(0);
    EXPECT_STREQ("ReferenceStepId", record.type().name());
    TREreferenceStepId step;
    step.initialize(record);
    EXPECT_EQ(7u, step.objectId());
}

TEST_F(TRErootInstanceAppend, ARecordWithAnIdAndNoRootCannotBeRenumbered) {
    Tree tree;
    tree.first().setObjectId(5);
    TREinstanceComplex loose;
    loose.setType(tree.first().type());
    // Merging copies the id 5 without needing a root, whereas setObjectId would fail its root
    // precondition on this loose record.
    loose.mergeObjectId(tree.first());
    ASSERT_EQ(5u, loose.objectId());

    TREobjectIdRenumberVisitor renumber(tree.Root);
    expectPrecondition("Instance.root() != 0", [&] { TREinstanceIteration().start(loose, renumber); });
    // The precondition fails before any merge is noted in the root given to the visitor.
    EXPECT_EQ(nullptr, tree.Root.mergedIdMap(Item));
}

} // namespace
