// TREinstanceVectorVersionsTest.cpp - vectors under several versions: lists per version,
// copy on write, appending and merging versions, compaction and reduction.
#include "COLrefVect.h"
#include "COLtestSupport.h"
#include "TREcppMemberVector.h"
#include "TREinstanceComplex.h"
#include "TREinstanceVector.h"
#include "TRErootInstance.h"
#include "TREsampleRecords.h"
#include "TREtestSupport.h"
#include "TREtypeSimple.h"

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;
using Texts = std::vector<std::string>;
using Lists = std::vector<std::vector<uint32_t>>;
using Entries = std::vector<uint32_t>;

TREinstanceSimple& simple(TREinstance& instance) { return static_cast<TREinstanceSimple&>(instance); }

std::string text(const TREinstance& instance) {
    return static_cast<const TREinstanceSimple&>(instance).value().string().c_str();
}

void write(TREinstance& instance, const char* value) {
    // While several versions share the child, this call splits off a value for the current
    // version; writing without it would change what the others see.
    instance.beforeWrite();
    simple(instance).value().string() = value;
}

/// The lists of a versioned vector.
Lists lists(const TREinstanceVector& vector) {
    // One row per list, each number being the storage index of the child at that position. {{0,
    // 1}, {2, 0, 1}} means that list 1 shows stored child 2 first. An unversioned vector has no
    // lists and gives an empty result.
    Lists result(vector.countOfVector());
    for (uint16_t j = 0; j < vector.countOfVector(); ++j) {
        for (uint32_t i = 0; i < vector.size(j); ++i) {
            result[j].push_back(vector.valueIndexFromVectorIndex(j, i));
        }
    }
    return result;
}

/// The list index every version of the root sees.
Entries entries(const TREinstanceVector& vector) {
    // Entry v is the number of the list that version v reads, so {0, 1, 1} says that versions 1
    // and 2 share list 1. The vector must have a root and be versioned, because the lookup fails
    // on an empty table.
    Entries result;
    for (uint16_t v = 0; v < vector.root()->countOfVersion(); ++v) {
        result.push_back(vector.vectorIndexFromVersion(v));
    }
    return result;
}

/// A vector of strings, listened to, in a root record.
class TREinstanceVectorVersions : public ::testing::Test {
protected:
    TREinstanceVectorVersions() {
        Root.instance().setCountOfMembers(1);
        Codes = static_cast<TREinstanceVector*>(&Root.instance().setMember(0, eVector, String, false));
        Codes->listen(&Listener);
    }
    // Listener dies before Root, so it has to leave while the vector still exists.
    ~TREinstanceVectorVersions() override { Codes->unlisten(&Listener); }

    /// Appends the values in the current version and forgets the events.
    void fill(std::initializer_list<const char*> values) {
        // Grows the vector one by one, which leaves two or three values in an exactly full
        // storage.
        for (const char* value : values) {
            write(Codes->push_back(), value);
        }
        Events.clear();
    }
    /// What that version sees; the current version stays.
    Texts codes(uint16_t version) {
        // Reading goes through the root's current version, so it is switched for the loop and put
        // back afterwards. Tests can call this in the middle of a sequence without disturbing it.
        const uint16_t current = Root.version();
        Root.setVersion(version);
        Texts values;
        for (uint32_t i = 0; i < Codes->size(); ++i) {
            values.push_back(text((*Codes)[i]));
        }
        Root.setVersion(current);
        return values;
    }
    /// The stored children's values, in storage order, as the current version sees them.
    Texts stored() {
        Texts values;
        // Goes past the lists straight to the storage, so children that the current version does
        // not see are included.
        for (uint32_t k = 0; k < Codes->defaultSize(); ++k) {
            values.push_back(text(Codes->defaultChild(k)));
        }
        return values;
    }
    /// Back to one version, the vector compacted.
    void oneVersion() {
        // Deleting version 1 until one version is left keeps version 0, whatever the number of
        // versions. One used list then remains, and compaction brings the vector back to its
        // unversioned form.
        while (Root.countOfVersion() > 1) {
            Root.deleteVersion(1);
        }
        Codes->versionCompact();
    }
    /// Only "a" and "b", seen by three versions that share them.
    void abUnderThreeVersions() {
        // Version 0 must be current on entry. The values are filled into its view and oneVersion
        // keeps just that one; filled under another version they would be deleted with it.
        Codes->resize(0);
        fill({"a", "b"});
        oneVersion();
        // Both new versions start from version 0's view, so all three see "a" and "b" while the
        // vector is still unversioned.
        Root.addVersion(0);
        Root.addVersion(0);
        Events.clear();
    }
    /// The vector of strings of another root's record, holding "p" and "q".
    TREinstanceVector& otherCodes(TRErootInstance& otherRoot) {
        // The vector belongs to the record of the root passed in, so the reference is good only as
        // long as that root. Its type is the fixture's String, which outlives both.
        otherRoot.instance().setCountOfMembers(1);
        auto& other =
            static_cast<TREinstanceVector&>(otherRoot.instance().setMember(0, eVector, String, false));
        write(other.push_back(), "p");
        write(other.push_back(), "q");
        return other;
    }
    /// Fills the values under one version, then adds a second one and makes it current.
    void twoVersions(std::initializer_list<const char*> values) {
        fill(values);
        // The new version sees what version 0 sees. No list exists yet, since adding a version to
        // an unversioned vector does not switch it.
        Root.addVersion(0);
        Root.setVersion(1);
    }

    TREtypeSimple String{TREvariantTypeEnum::eString};
    TRErootInstance Root;
    TREinstanceVector* Codes;
    // Declared ahead of the listener, which keeps a reference to it.
    Log Events;
    VectorEventLog Listener{Events};
};

TEST_F(TREinstanceVectorVersions, TheFirstWriteUnderTwoVersionsSwitchesTheForm) {
    twoVersions({"a", "b"});
    // A second version alone costs nothing: the vector stays in its plain form until it is
    // written.
    EXPECT_FALSE(Codes->isVersioned());
    EXPECT_EQ(1u, Codes->countOfVersion());
    EXPECT_EQ(0u, Codes->countOfVector());

    write(Codes->push_back(), "c");
    EXPECT_TRUE(Codes->isVersioned());
    // The write gives version 0 the list of the old children and version 1 a copy of it, then
    // stores "c" at index 2 and adds it to list 1 alone.
    EXPECT_EQ((Lists{{0, 1}, {0, 1, 2}}), lists(*Codes));
    EXPECT_EQ((Entries{0, 1}), entries(*Codes));
    // Capacity 2 was full: the storage moved.
    EXPECT_EQ((Log{"new 2", "reset 0"}), Events);
    EXPECT_EQ((Texts{"a", "b", "c"}), codes(1));
    EXPECT_EQ((Texts{"a", "b"}), codes(0));
    EXPECT_EQ(3u, Codes->defaultSize());
    EXPECT_EQ(2u, Codes->countOfVersion());
    EXPECT_EQ(2u, Codes->countOfVector());

    Events.clear();
    // Only the number 0 leaves list 1. The child stays stored for version 0, so listeners, who
    // follow the storage, hear nothing.
    Codes->remove(0);
    EXPECT_EQ((Lists{{0, 1}, {1, 2}}), lists(*Codes));
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ((Texts{"b", "c"}), codes(1));
    EXPECT_EQ((Texts{"a", "b"}), codes(0));
    // Position 0 of version 1 is stored child 1 now, so position and storage index no longer
    // agree.
    EXPECT_EQ(1u, Codes->defaultIndex(0));

    Codes->clear();
    EXPECT_EQ((Log{"clear"}), Events);
    EXPECT_EQ(Texts{}, codes(1));
    EXPECT_EQ((Texts{"a", "b"}), codes(0));
    // The event is raised although all three children are still stored. A listener must not take
    // "clear" to mean that the storage is empty when the vector is versioned.
    EXPECT_EQ(3u, Codes->defaultSize());
}

TEST_F(TREinstanceVectorVersions, InsertStoresTheChildAtTheEnd) {
    twoVersions({"a", "b"});
    // A versioned vector does not shift stored children, since other lists refer to them by index.
    // The child goes to storage index 2 and only the list puts it first, and the event names the
    // storage index: "new 2" for an insert at position 0.
    TREinstance& child = Codes->insert(0);
    write(child, "x");
    EXPECT_EQ(&child, &Codes->defaultChild(2));
    EXPECT_EQ((Lists{{0, 1}, {2, 0, 1}}), lists(*Codes));
    EXPECT_EQ((Log{"new 2", "reset 0"}), Events);
    EXPECT_EQ((Texts{"x", "a", "b"}), codes(1));
    EXPECT_EQ((Texts{"a", "b"}), codes(0));

    Events.clear();
    // Limits are taken from the current version's list, which has three entries here, and not from
    // the storage.
    expectPrecondition("Index <= m_Size", [&] { Codes->insert(4); });
    expectPrecondition("Index < m_Size", [&] { (*Codes)[3]; });
    // Three pops empty version 1's list while version 0 keeps both of its children. The next pop
    // fails although the storage is not empty.
    Codes->pop_back();
    Codes->pop_back();
    Codes->pop_back();
    expectPrecondition("m_Size > 0", [&] { Codes->pop_back(); });
    expectPrecondition("(Index < m_Size) && (m_Size != 0)", [&] { Codes->remove(0); });
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ((Texts{"a", "b"}), codes(0));
}

TEST_F(TREinstanceVectorVersions, VersionsShareAListUntilOneWrites) {
    twoVersions({"a"});
    Root.addVersion(0);
    Root.setVersion(2);
    Codes->beforeWrite(0xFFFF); // set up, nothing un-shared
    EXPECT_EQ((Lists{{0}}), lists(*Codes));
    // One list serves all three versions, so the switch to the versioned form does not by itself
    // make copies.
    EXPECT_EQ((Entries{0, 0, 0}), entries(*Codes));

    // List 0 is read by two other versions, so version 2 first gets a copy, list 1, and the new
    // child is entered there.
    Codes->push_back();
    EXPECT_EQ((Lists{{0}, {0, 1}}), lists(*Codes));
    EXPECT_EQ((Entries{0, 0, 1}), entries(*Codes));
    // Version 2 alone sees list 1 now: written in place.
    Codes->push_back();
    EXPECT_EQ((Lists{{0}, {0, 1, 2}}), lists(*Codes));
    EXPECT_EQ((Entries{0, 0, 1}), entries(*Codes));
    EXPECT_EQ((Texts{"a"}), codes(1));
}

TEST_F(TREinstanceVectorVersions, AddingAndDeletingVersionsKeepOneEntryPerVersion) {
    twoVersions({"a"});
    Codes->push_back();
    // The new version takes over the entry of the version it is made from: version 1 reads list 1,
    // so version 2 does too.
    Root.addVersion(1);
    EXPECT_EQ((Entries{0, 1, 1}), entries(*Codes));
    // The entries after the deleted one move down, keeping entry v in step with version v. The
    // list numbers in them do not change.
    Root.deleteVersion(0);
    EXPECT_EQ((Entries{1, 1}), entries(*Codes));
    EXPECT_EQ(2u, Codes->countOfVector()); // list 0 waits for compaction

    // A root that counted versions without telling the tree.
    Root.setVersionCount(4);
    uint32_t code = 0;
    EXPECT_EQ("Failed  precondition:pThis->pVersions->Version.size() == pThis->root()->countOfVersion()",
              errorOf([&] { Codes->versionAdd(0); }, &code));
    EXPECT_EQ(0x80000100u, code);
    EXPECT_EQ(1u, Codes->vectorIndexFromVersion(2)); // the entry was added all the same
}

TEST_F(TREinstanceVectorVersions, ResizeShortensOnlyTheList) {
    twoVersions({"a", "b", "c"});
    Codes->resize(1);
    EXPECT_EQ((Log{"resize 3 1"}), Events);
    // Version 1 drops to one position while stored children 1 and 2 stay for version 0.
    EXPECT_EQ((Lists{{0, 1, 2}, {0}}), lists(*Codes));
    EXPECT_EQ(3u, Codes->defaultSize());

    Codes->resize(3);
    // Growing again makes new children 3 and 4. Reusing 1 and 2 would bring back "b" and "c" in
    // version 1, and writes to them would touch children that version 0 reads.
    EXPECT_EQ((Lists{{0, 1, 2}, {0, 3, 4}}), lists(*Codes));
    EXPECT_EQ((Texts{"a", "", ""}), codes(1));
    EXPECT_EQ((Texts{"a", "b", "c"}), codes(0));
    EXPECT_EQ(&*Codes, Codes->defaultChild(4).parent());
}

TEST_F(TREinstanceVectorVersions, CopyReplacesOnlyTheCurrentVersionsView) {
    twoVersions({"a", "b"});
    TREinstanceVector other;
    other.setType(String);
    simple(other.push_back()).value().string() = "p";

    Codes->copy(other);
    // The sizes in these events are those of the current version's view: cleared, then from 0 to
    // 1. The storage grows from 2 to 3 meanwhile.
    EXPECT_EQ((Log{"clear", "resize 0 1"}), Events);
    // The copied child is stored behind the existing two, and version 1's list names it alone.
    EXPECT_EQ((Lists{{0, 1}, {2}}), lists(*Codes));
    EXPECT_EQ((Texts{"p"}), codes(1));
    EXPECT_EQ((Texts{"a", "b"}), codes(0));
}

TEST_F(TREinstanceVectorVersions, AVectorTooLargeForSixteenBitIndexesDoesNotSwitch) {
    // List entries are 16 bits wide, so the highest storage index is 65535 and 65,536 children are
    // the most that can be named.
    const uint32_t limit = 0x10000;
    const char* const tooMany = "A versioned vector holds at most 65536 stored children and 65536 lists.";
    Codes->resize(limit + 1); // unversioned vectors have no such limit
    Root.addVersion(0);
    Events.clear();
    uint32_t code = 0;
    // With 65,537 children the switch itself is refused, before any list is made, and the vector
    // stays usable in its plain form.
    EXPECT_EQ(tooMany, errorOf([&] { Codes->push_back(); }, &code));
    EXPECT_EQ(0x80000100u, code);
    EXPECT_FALSE(Codes->isVersioned());
    EXPECT_EQ(limit + 1, Codes->size());

    // Back to one version first: with two, the pop_back would itself need the switch that was just
    // refused.
    Root.deleteVersion(1);
    Codes->pop_back();
    Root.addVersion(0);
    Root.setVersion(1);
    Events.clear();
    // The switch succeeds this time, but a child at storage index 65536 could not be named. The
    // refusal comes before the child is stored, so sizes and events are unchanged.
    EXPECT_EQ(tooMany, errorOf([&] { Codes->push_back(); }));
    EXPECT_TRUE(Codes->isVersioned()); // 65,536 children fit
    EXPECT_EQ(limit, Codes->size());
    EXPECT_EQ(limit, Codes->defaultSize());
    EXPECT_TRUE(Events.empty());
}

TEST_F(TREinstanceVectorVersions, TheTablesOfAnUnversionedVectorAreEmpty) {
    fill({"a"});
    expectPrecondition("Index < m_Size", [&] { Codes->vectorIndexFromVersion(0); });
    expectPrecondition("Index < m_Size", [&] { Codes->size(uint16_t{0}); });
    // The tables built by hand, in the order they need: a list, its entries, then the version that
    // reads it. Having a list is enough to make the vector versioned.
    Codes->addVector();
    Codes->addVectorValueIndex(0, 0);
    EXPECT_TRUE(Codes->isVersioned());
    EXPECT_EQ((Lists{{0}}), lists(*Codes));
    Codes->setVectorIndexForVersion(0, 0);
    EXPECT_EQ((Texts{"a"}), codes(0));
    // The root has one version, so there is no entry 1 to set; this call replaces entries and does
    // not add any.
    expectPrecondition("Index < m_Size", [&] { Codes->setVectorIndexForVersion(1, 0); });
}

// Another root's versions, appended after this root's own (the root counts them first).
TEST_F(TREinstanceVectorVersions, VersionAppendStoresTheOthersChildrenAndRaisesItsLists) {
    struct Case {
        const char* Name;
        bool OtherVersioned;
        Lists Expected;
        Entries ExpectedEntries;
    };
    const Case cases[] = {
        // The other is unversioned: one list of all its children for each of its versions.
        {"unversioned", false, {{0, 1}, {2, 3}}, {0, 1, 1}},
        // The other's lists [0, 1] and [1], raised by 2.
        {"versioned", true, {{0, 1}, {2, 3}, {3}}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRErootInstance otherRoot;
        TREinstanceVector& other = otherCodes(otherRoot);
        otherRoot.addVersion(0);
        if (c.OtherVersioned) {
            otherRoot.setVersion(1);
            // Leaves the other's version 0 with "p" and "q" and its version 1 with "q" alone, that
            // is lists {0, 1} and {1}.
            other.remove(0);
        }

        abUnderThreeVersions();
        // The 1 is the first version that takes the other's view. The three versions already
        // exist: version 0 keeps "a" and "b", and versions 1 and 2 receive the other's versions 0
        // and 1. Raising the other's indexes by the two children already stored makes {1} into
        // {3}.
        Codes->versionAppend(other, 1);

        EXPECT_EQ(c.Expected, lists(*Codes));
        EXPECT_EQ(c.ExpectedEntries, entries(*Codes));
        // The storage grows in one step for both children, so there is one event whatever the
        // number of lists.
        EXPECT_EQ((Log{"resize 2 4"}), Events);
        EXPECT_EQ((Texts{"a", "b"}), codes(0));
        EXPECT_EQ((Texts{"p", "q"}), codes(1));
        EXPECT_EQ((c.OtherVersioned ? Texts{"q"} : Texts{"p", "q"}), codes(2));
        EXPECT_EQ(&Root, Codes->defaultChild(3).root());
        // The next case starts with abUnderThreeVersions, which needs version 0 to be current.
        Root.setVersion(0);
    }
}

TEST_F(TREinstanceVectorVersions, MergeMovesTheOthersChildrenInForTheFlaggedVersions) {
    struct Case {
        const char* Name;
        bool OtherVersioned;
        Lists Expected;
        Entries ExpectedEntries;
        Log ExpectedEvents;
    };
    // The defaultResize, then (size - the other's size, size): the other's current version
    // sees one child when it is versioned.
    const Case cases[] = {
        {"unversioned", false, {{0, 1}, {2, 3}}, {0, 1, 0}, {"resize 2 4", "resize 2 4"}},
        // The other's lists [0, 1] and [1] raised by 2; version 1 takes the other's list 1.
        {"versioned", true, {{0, 1}, {2, 3}, {3}}, {0, 2, 0}, {"resize 2 4", "resize 3 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRErootInstance otherRoot;
        TREinstanceVector& other = otherCodes(otherRoot);
        if (c.OtherVersioned) {
            // The other gets three versions like this root, because a flagged version takes the
            // view of the same number from the other.
            otherRoot.addVersion(0);
            otherRoot.addVersion(0);
            otherRoot.setVersion(1);
            other.remove(0);
        }

        abUnderThreeVersions();
        COLrefVect<bool> mask;
        // One flag per version; only version 1 takes the other's view, and versions 0 and 2 stay
        // on list 0.
        mask.push_back(false);
        mask.push_back(true);
        mask.push_back(false);
        Codes->merge(other, mask);

        EXPECT_EQ(c.Expected, lists(*Codes));
        EXPECT_EQ(c.ExpectedEntries, entries(*Codes));
        // The first event reports the storage, 2 to 4. The second is worked out from the other's
        // visible size: 4 - 2 = 2 when it is unversioned, and 4 - 1 = 3 when its current version
        // sees "q" only.
        EXPECT_EQ(c.ExpectedEvents, Events);
        EXPECT_EQ((c.OtherVersioned ? Texts{"q"} : Texts{"p", "q"}), codes(1));
        EXPECT_EQ((Texts{"a", "b"}), codes(2));
        EXPECT_EQ(Codes, Codes->defaultChild(3).parent());
    }
}

TEST_F(TREinstanceVectorVersions, VersionIsEqualComparesWhatEachVersionSees) {
    twoVersions({"a", "b"});
    Codes->remove(1);
    // Version 0 sees "a" and "b", version 1 only "a".
    EXPECT_FALSE(Codes->versionIsEqual(*Codes, 0, 1, false));
    Codes->push_back();
    write((*Codes)[1], "b");
    // The second "b" is a different stored child, lists {0, 1} and {0, 2}, so equality goes by the
    // values seen and not by the indexes.
    EXPECT_TRUE(Codes->versionIsEqual(*Codes, 0, 1, false));

    TREinstanceVector plain;
    plain.setType(String);
    simple(plain.push_back()).value().string() = "a";
    simple(plain.push_back()).value().string() = "b";
    // One side may be unversioned; all of its children then count as the view to compare.
    EXPECT_TRUE(Codes->versionIsEqual(plain, 0, 0, false));
    EXPECT_TRUE(plain.versionIsEqual(*Codes, 0, 1, false));
    plain.pop_back();
    EXPECT_FALSE(plain.versionIsEqual(*Codes, 0, 1, false));
}

// Compaction.

TEST_F(TREinstanceVectorVersions, CompactionKeepsWhatTheVersionsStillSee) {
    twoVersions({"A", "B"});
    Codes->remove(0);
    Events.clear();
    // Nothing can go yet: version 0 still sees A, both versions see B, and the lists differ.
    Codes->versionCompact();
    EXPECT_TRUE(Codes->isVersioned());
    EXPECT_EQ((Lists{{0, 1}, {1}}), lists(*Codes));
    EXPECT_TRUE(Events.empty());

    // Version 0 goes: A is seen by no version, list 0 by none; one list is left.
    Root.deleteVersion(0);
    // The former version 1 is version 0 now, so the current version has to follow before anything
    // is read.
    Root.setVersion(0);
    Codes->versionCompact();
    // Removing stored child 0 moves B down to index 0, and the list that named it as 1 is
    // adjusted. With a single list left, the vector returns to the plain form.
    EXPECT_EQ((Log{"beforeRemove 0", "reset 0"}), Events);
    EXPECT_FALSE(Codes->isVersioned());
    EXPECT_EQ((Texts{"B"}), codes(0));
    EXPECT_EQ(1u, Codes->defaultSize());
}

TEST_F(TREinstanceVectorVersions, CompactionMergesEqualChildrenOfDisjointVersions) {
    twoVersions({"A", "B"});
    Codes->remove(0);
    write(Codes->push_back(), "A");
    // Two children hold "A": index 0 is seen by version 0 only, index 2 by version 1 only. As no
    // version sees both, one of them can serve both versions.
    EXPECT_EQ((Lists{{0, 1}, {1, 2}}), lists(*Codes));
    Events.clear();

    Codes->versionCompact();
    EXPECT_EQ((Log{"beforeRemove 2", "reset 2"}), Events);
    // Child 2 is dropped and list 1 names child 0 in its place. The order within the list is kept,
    // so the two lists still differ and the vector stays versioned.
    EXPECT_EQ((Lists{{0, 1}, {1, 0}}), lists(*Codes));
    EXPECT_TRUE(Codes->isVersioned());
    EXPECT_EQ((Texts{"B", "A"}), codes(1));
    EXPECT_EQ((Texts{"A", "B"}), codes(0));
    // A serves both versions with one value.
    EXPECT_FALSE(Codes->defaultChild(0).isVersioned());
}

TEST_F(TREinstanceVectorVersions, CompactionMergesTwinListsAndReturnsUnversioned) {
    struct Case {
        const char* Name;
        std::initializer_list<const char*> Values;
    };
    // An empty storage skips the children's steps and still merges the lists.
    const Case cases[] = {{"two children", {"a", "b"}}, {"empty storage", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRErootInstance root;
        root.instance().setCountOfMembers(1);
        auto& vector = static_cast<TREinstanceVector&>(root.instance().setMember(0, eVector, String, false));
        for (const char* value : c.Values) {
            write(vector.push_back(), value);
        }
        root.addVersion(0);
        // Gives version 1 a list of its own without changing it, which leaves two lists with the
        // same content for compaction to merge.
        vector.beforeWrite(1);
        ASSERT_EQ(2u, vector.countOfVector());
        EXPECT_EQ((Entries{0, 1}), entries(vector));

        vector.versionCompact();
        EXPECT_FALSE(vector.isVersioned());
        EXPECT_EQ(c.Values.size(), vector.size());
    }
}

TEST_F(TREinstanceVectorVersions, CompactionDropsUnusedListsAndKeepsUsedOnes) {
    twoVersions({"a"});
    Root.addVersion(0);
    Root.setVersion(1);
    Codes->push_back(); // list 1 for version 1
    Root.setVersion(2);
    Codes->clear(); // list 2 for version 2
    Root.deleteVersion(1);
    Root.setVersion(0);
    // Version 1 is gone, but its list is still there and is the only one that names stored child
    // 1.
    EXPECT_EQ((Lists{{0}, {0, 1}, {}}), lists(*Codes));
    EXPECT_EQ((Entries{0, 2}), entries(*Codes));
    Events.clear();

    Codes->versionCompact();
    EXPECT_EQ((Log{"beforeRemove 1", "reset 1"}), Events);
    // Child 1 goes together with the unused list, and list 2 becomes list 1 in the entries. The
    // empty list stays because a version reads it: seeing nothing is a view like any other.
    EXPECT_EQ((Lists{{0}, {}}), lists(*Codes));
    EXPECT_EQ((Entries{0, 1}), entries(*Codes));
}

TEST_F(TREinstanceVectorVersions, ReductionKeepsOneVersionsChildren) {
    twoVersions({"a", "b", "c"});
    // A write to a child versions that child and leaves the vector alone; it is the remove after
    // it that makes the lists.
    write((*Codes)[2], "c1");
    Codes->remove(1);
    EXPECT_EQ((Lists{{0, 1, 2}, {0, 2}}), lists(*Codes));
    Events.clear();

    Codes->versionReduce(1);
    // "b" is missing from version 1's list, so it is removed from the storage and "c1" moves from
    // index 2 to 1.
    EXPECT_EQ((Log{"beforeRemove 1", "reset 1"}), Events);
    EXPECT_FALSE(Codes->isVersioned());
    EXPECT_EQ((Texts{"a", "c1"}), codes(0));
    // The root still has two versions, and both read the reduced state.
    EXPECT_EQ((Texts{"a", "c1"}), codes(1));
    EXPECT_FALSE(Codes->defaultChild(1).isVersioned()); // reduced to version 1
}

// Back to the unversioned form, positions keep their children even where the list was not
// in storage order.
TEST_F(TREinstanceVectorVersions, ANonAscendingListComesBackInListOrder) {
    struct Case {
        const char* Name;
        void (*Back)(TRErootInstance&, TREinstanceVector&);
    };
    const Case cases[] = {
        {"reduce", [](TRErootInstance&, TREinstanceVector& v) { v.versionReduce(1); }},
        {"compact",
         [](TRErootInstance& root, TREinstanceVector& v) {
             // With version 0 deleted, the list {2, 0, 1} is the one left, so compaction ends in
             // the plain form just as a reduction to version 1 does.
             root.deleteVersion(0);
             root.setVersion(0);
             v.versionCompact();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Undoes the previous case, which may leave two versions with version 1 current. Version 0
        // has to be current before oneVersion deletes the others.
        Root.setVersion(0);
        oneVersion();
        Codes->resize(0);
        twoVersions({"a", "b"});
        write(Codes->insert(0), "x");
        EXPECT_EQ((Lists{{0, 1}, {2, 0, 1}}), lists(*Codes));
        Events.clear();

        c.Back(Root, *Codes);
        EXPECT_FALSE(Codes->isVersioned());
        // Read in storage order on purpose. A plain vector has no list to map positions, so the
        // children themselves must be rearranged from 2, 0, 1 to 0, 1, 2.
        EXPECT_EQ((Texts{"x", "a", "b"}), stored());
        // No child is dropped, so there is no "beforeRemove". One reset from 0 tells listeners
        // that each position may hold another child.
        EXPECT_EQ((Log{"reset 0"}), Events);
        for (uint32_t i = 0; i < Codes->size(); ++i) {
            EXPECT_EQ(Codes, (*Codes)[i].parent());
            EXPECT_EQ(&Root, (*Codes)[i].root());
        }
    }
}

TEST_F(TREinstanceVectorVersions, ReducingAnUnversionedVectorReducesItsChildren) {
    twoVersions({"a"});
    write((*Codes)[0], "a1");
    EXPECT_FALSE(Codes->isVersioned());
    EXPECT_TRUE((*Codes)[0].isVersioned());
    // The vector has no lists to reduce, but the call still has to reach the children: the one
    // child drops version 0's "a" and keeps "a1" for both versions.
    Codes->versionReduce(1);
    EXPECT_FALSE((*Codes)[0].isVersioned());
    EXPECT_EQ((Texts{"a1"}), codes(0));
}

/// A client bound to a root, and its "Routes" list of records.
class TREinstanceVectorVersionsField : public TREfreshRegistry {
protected:
    // Binds the client to the root's record, so that routes() and vector() lead to the same list.
    // Root is declared first and outlives the client.
    TREinstanceVectorVersionsField() { Client.initialize(Root.instance()); }

    TREcppMemberVector<TREsampleRoute>& routes() { return Client.routes(); }
    TREinstanceVector& vector() { return routes().value(); }
    void append(const char* host) {
        TREinstanceComplex& record = static_cast<TREinstanceComplex&>(vector().push_back());
        // Adds the record in the current version only and writes its host by member name, going
        // past the field's objects so that the field has to follow by way of events.
        write(record.member(COLstring("Host")), host);
    }
    /// The hosts by position, read through the field's objects, which must sit on the records.
    Texts hosts() {
        Texts result;
        for (uint32_t i = 0; i < routes().size(); ++i) {
            TREsampleRoute& route = routes()[i];
            // Checks that the object at a position sits on the record that the current version has
            // there, which catches a cache that mixes up positions and storage indexes.
            EXPECT_EQ(&vector()[i], &route.instance());
            result.push_back(route.host().c_str());
        }
        // The cache has one place per stored record, not per visible one, so that one object
        // serves a record in each version that sees it.
        EXPECT_EQ(vector().defaultSize(), routes().cache().size());
        return result;
    }

    TRErootInstance Root;
    TREsampleClient Client;
};

TEST_F(TREinstanceVectorVersionsField, TheFieldFollowsAVersionedVectorAcrossVersions) {
    append("a");
    append("b");
    // Kept to show that an object stays with its record: "b" is at position 1 in version 0 and at
    // position 0 in version 1, and both must give this address.
    TREsampleRoute* pB = &routes()[1];
    Root.addVersion(0);
    Root.setVersion(1);
    vector().remove(0);
    // Stored at index 2 behind "a" and "b", and seen by version 1 alone.
    append("c");
    EXPECT_EQ((Texts{"b", "c"}), hosts());
    EXPECT_EQ(pB, &routes()[0]);
    Root.setVersion(0);
    EXPECT_EQ((Texts{"a", "b"}), hosts());
    EXPECT_EQ(pB, &routes()[1]);

    // A clear in one version leaves the cache: the other version still sees the records.
    Root.setVersion(1);
    vector().clear();
    EXPECT_EQ(Texts{}, hosts());
    // Version 1 sees no record, yet all three are stored and version 0 still reads two of them.
    // Emptying the cache on "clear" would lose their objects.
    EXPECT_EQ(3u, routes().cache().size());
    Root.setVersion(0);
    EXPECT_EQ((Texts{"a", "b"}), hosts());

    // Reduced to version 1 after an insert: back in version 1's order.
    Root.setVersion(1);
    vector().resize(0);
    append("d");
    // "e" is stored after "d" but comes first in version 1's list, so the reduction has to reorder
    // the records and the cache along with them.
    TREinstanceComplex& inserted = static_cast<TREinstanceComplex&>(vector().insert(0));
    write(inserted.member(COLstring("Host")), "e");
    EXPECT_EQ((Texts{"e", "d"}), hosts());
    vector().versionReduce(1);
    EXPECT_FALSE(vector().isVersioned());
    EXPECT_EQ((Texts{"e", "d"}), hosts());
    // After the reduction there is one state, so version 0 reads it too and its former "a" and "b"
    // are gone.
    Root.setVersion(0);
    EXPECT_EQ((Texts{"e", "d"}), hosts());
}

} // namespace
