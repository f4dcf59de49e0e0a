// TREinstanceSimpleVersionsTest.cpp - values per version: copy on write, merge, append, compaction.
#include "COLrefVect.h"
#include "COLtestSupport.h"
#include "TREcppMember.h"
#include "TREinstanceSimple.h"
#include "TRErootInstance.h"
#include "TREtestSupport.h"
#include "TREtypeSimple.h"

#include <string>
#include <vector>

namespace {

// This entry marks a version that reads the default value. It cannot clash with a real index,
// because a table holds at most 65535 values, numbered 0 to 65534.
constexpr uint16_t NoValue = 0xFFFF;
using E = TREvariantTypeEnum;

std::string text(const TREvariant& value) { return value.string().c_str(); }

// String values under a root of three versions; Text holds "A" in every version.
class TREinstanceSimpleVersions : public ::testing::Test {
protected:
    // Text and Locked only refer to Root and are not members of its record, so addVersion() raises
    // the count without giving them a table. Tests that change the count later must therefore call
    // versionAdd() or versionDelete() on the value themselves.
    TREinstanceSimpleVersions() {
        place(Text, false);
        place(Locked, true);
        Text.value().string() = "A";
        Root.addVersion(0);
        Root.addVersion(0);
    }
    void place(TREinstanceSimple& value, bool locked) {
        TREinstance::initInstance(value, eSimple, StringType, &Root, &Root.instance(), locked);
    }
    /// Gives the instance that table: values in index order and one entry per version.
    static void setTable(TREinstanceSimple& value, const std::vector<std::string>& values,
                         const std::vector<uint16_t>& versions) {
        value.ensureVersionsInitialized();
        for (const std::string& v : values) {
            value.addValue().string() = v.c_str();
        }
        for (uint16_t k = 0; k < versions.size(); ++k) {
            value.setValueIndexForVersion(k, versions[k]);
        }
    }
    /// The table as "values | versions", or "unversioned".
    static std::string table(const TREinstanceSimple& value) {
        // An unversioned value has no table, and the calls by index below require one. The default
        // value is not part of the text, so tests check it separately.
        if (!value.isVersioned()) {
            return "unversioned";
        }
        std::string out;
        for (uint16_t i = 0; i < value.countOfValue(); ++i) {
            out += text(value.value(i)) + " ";
        }
        out += "|";
        for (uint16_t k = 0; k < value.root()->countOfVersion(); ++k) {
            const uint16_t index = value.valueIndexFromVersion(k);
            out += index == NoValue ? " -" : " " + std::to_string(index);
        }
        return out;
    }
    // The version stays selected after the call, so a test must choose its version again before
    // the next write.
    std::string read(TREinstanceSimple& value, uint16_t version) {
        Root.setVersion(version);
        return text(value.value());
    }

    // Declared first and so destroyed last, because the instances below refer to this type object.
    TREtypeSimple StringType{TREvariantTypeEnum::eString};
    TRErootInstance Root;
    TREinstanceSimple Text;
    TREinstanceSimple Locked;
};

TEST_F(TREinstanceSimpleVersions, AWriteGivesItsVersionAValueOfItsOwn) {
    Root.setVersion(1);
    Text.beforeWrite();
    // The default value was shared by all three versions: version 1 gets a copy.
    EXPECT_EQ("A | - 0 -", table(Text));
    Text.value().string() = "B";
    Text.beforeWrite(); // version 1 alone uses index 0: nothing appended
    EXPECT_EQ("B | - 0 -", table(Text));
    EXPECT_EQ(1u, Text.countOfValue());
    // This counts the distinct values in use, one in the table plus the default, and not the three
    // versions of the root.
    EXPECT_EQ(2u, Text.countOfVersion());
    EXPECT_EQ("A", read(Text, 0));
    EXPECT_EQ("B", read(Text, 1));
    EXPECT_EQ("A", read(Text, 2));
    EXPECT_EQ("A", text(Text.defaultValue()));

    // A fourth version shares version 1's value until it is written.
    Root.setVersionCount(4);
    Text.versionAdd(1);
    EXPECT_EQ("B | - 0 - 0", table(Text));
    Root.setVersion(3);
    // Index 0 is now shared by versions 1 and 3, so the value is copied to index 1 and only
    // version 3 is pointed there.
    Text.beforeWrite();
    Text.value().string() = "C";
    EXPECT_EQ("B C | - 0 - 1", table(Text));
    EXPECT_EQ("B", read(Text, 1));
}

TEST_F(TREinstanceSimpleVersions, WritingTheOnlyVersionOnTheDefaultWritesTheDefault) {
    // Versions 0 and 1 use "B", which leaves version 2 as the only reader of the default. No other
    // version can be disturbed, so the write goes into the default itself and the table does not
    // grow.
    setTable(Text, {"B"}, {0, 0, NoValue});
    Root.setVersion(2);
    Text.beforeWrite();
    Text.value().string() = "C";
    EXPECT_EQ("B | 0 0 -", table(Text));
    EXPECT_EQ("C", text(Text.defaultValue()));
}

TEST_F(TREinstanceSimpleVersions, AVersionLockedValueNeverGetsATable) {
    Root.setVersion(2);
    // For a locked value this makes no copy: the text written under version 2 is also what version
    // 0 reads.
    Locked.beforeWrite();
    Locked.value().string() = "L";
    EXPECT_FALSE(Locked.isVersioned());
    EXPECT_EQ("L", read(Locked, 0));
    EXPECT_EQ(1u, Locked.countOfVersion());
}

TEST_F(TREinstanceSimpleVersions, CompactAndReduce) {
    struct Case {
        const char* Name;
        std::vector<std::string> Values;
        std::vector<uint16_t> Versions;
        int Reduce; ///< the version to keep, or -1 to compact
        const char* Table;
        const char* Default;
    };
    // In the duplicates case, index 2 equals index 0, so the entries 2 1 0 become 0 1 0 and the
    // last value goes. In the fourth case index 0 equals the default "A": versions 0 and 2 fall
    // back to the default, and "B" moves from index 1 to 0. Once no version needs a value of its
    // own, the table itself is dropped.
    const Case cases[] = {
        {"equal to each other and the default", {"A", "A"}, {0, 1, NoValue}, -1, "unversioned", "A"},
        {"duplicates join the lower index", {"B", "C", "B"}, {2, 1, 0}, -1, "B C | 0 1 0", "A"},
        {"an unused value goes", {"B", "C"}, {0, 0, NoValue}, -1, "B | 0 0 -", "A"},
        {"a value equal to the default goes", {"A", "B"}, {0, 1, 0}, -1, "B | - 0 -", "A"},
        {"reduce to a version's own value", {"B", "C"}, {0, 1, NoValue}, 1, "unversioned", "C"},
        {"reduce to a version on the default", {"B", "C"}, {0, 1, NoValue}, 2, "unversioned", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TREinstanceSimple value;
        place(value, false);
        value.value().string() = "A";
        setTable(value, c.Values, c.Versions);
        if (c.Reduce < 0) {
            value.versionCompact();
        } else {
            // The kept version's value becomes the default and the table goes: keeping version 1
            // takes "C" from index 1, while keeping version 2 leaves "A".
            value.versionReduce(static_cast<uint16_t>(c.Reduce));
        }
        EXPECT_EQ(c.Table, table(value));
        EXPECT_EQ(c.Default, text(value.defaultValue()));
    }
}

TEST_F(TREinstanceSimpleVersions, MergeTakesTheFlaggedVersionsOfTheOther) {
    struct Case {
        const char* Name;
        bool OtherVersioned;
        std::vector<bool> Mask;
        const char* Table;
    };
    // The receiver starts with "B" and entries - 0 -. In the first case version 0 uses the other's
    // index 0, shifted by two to 2, and version 1 uses the other's default at index 1. "B" then
    // has no reader but stays, since merging does not compact.
    const Case cases[] = {
        // The other's default lands at index 1, its own values from index 2 on.
        {"a versioned other", true, {true, true, false}, "B X Y | 2 1 -"},
        {"an unversioned other", false, {true, false, true}, "B X | 1 0 1"},
        {"an all-false mask adds values only", true, {false, false, false}, "B X Y | - 0 -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TREinstanceSimple value;
        TREinstanceSimple other;
        place(value, false);
        place(other, false);
        value.value().string() = "A";
        setTable(value, {"B"}, {NoValue, 0, NoValue});
        other.value().string() = "X";
        if (c.OtherVersioned) {
            setTable(other, {"Y"}, {0, NoValue, NoValue});
        }
        COLrefVect<bool> mask;
        for (bool flag : c.Mask) {
            mask.push_back(flag);
        }
        value.merge(other, mask);
        EXPECT_EQ(c.Table, table(value));
    }

    // An unversioned value under several versions gets its table first.
    TREinstanceSimple other;
    // This instance has no root or type; merging an unversioned value needs only the value itself.
    other.value().string() = "X";
    COLrefVect<bool> mask;
    // The mask has two flags for three versions. Version 2 is not covered and keeps reading the
    // default.
    mask.push_back(false);
    mask.push_back(true);
    Text.merge(other, mask);
    EXPECT_EQ("X | - 0 -", table(Text));
}

TEST_F(TREinstanceSimpleVersions, AppendMapsTheOtherRootsVersionsAfterThisRootsOwn) {
    TREtypeSimple otherType(TREvariantTypeEnum::eString);
    TRErootInstance otherRoot;
    otherRoot.addVersion(0);
    TREinstanceSimple other;
    TREinstance::initInstance(other, eSimple, otherType, &otherRoot, &otherRoot.instance(), false);
    other.value().string() = "P";
    // The other's version 0 reads the default "P" and its version 1 reads "Q", so both kinds of
    // entry are carried over below.
    other.ensureVersionsInitialized();
    other.addValue().string() = "Q";
    other.setValueIndexForVersion(1, 0);

    // This root had one version and counts the other's two after it.
    Root.setVersionCount(1);
    TREinstanceSimple value;
    TREinstance::initInstance(value, eSimple, StringType, &Root, &Root.instance(), false);
    // With its type removed, the value can show that appending supplies one.
    value.clearType();
    value.value().string() = "A";
    Root.setVersionCount(3);
    // The root already counts three versions, and 1 is the number held before. The other's default
    // "P" becomes index 0 for version 1, and "Q" becomes index 1 for version 2; version 0 keeps
    // the default "A".
    value.versionAppend(other, 1);
    EXPECT_EQ("P Q | - 0 1", table(value));
    EXPECT_EQ(&otherType, &value.type()); // an untyped value takes the other's type
    EXPECT_EQ("A", read(value, 0));
    EXPECT_EQ("Q", read(value, 2));

    // The other without a table: its default serves each appended version.
    Root.setVersionCount(4);
    value.versionAdd(0);
    Root.setVersionCount(5);
    value.versionAdd(0);
    TREinstanceSimple plain;
    TREinstance::initInstance(plain, eSimple, otherType, &otherRoot, &otherRoot.instance(), false);
    plain.value().string() = "Z";
    // The other root has two versions, so "Z" is stored once at index 2 and both versions 3 and 4
    // point to it.
    value.versionAppend(plain, 3);
    EXPECT_EQ("P Q Z | - 0 1 2 2", table(value));
}

TEST_F(TREinstanceSimpleVersions, AnAssignedInstanceDropsItsOwnTable) {
    // Slots dropped from a record are reset this way; one reused must not read old values.
    setTable(Text, {"B"}, {0, 0, 0});
    // Assignment replaces the whole state, so the table that held "B" for all three versions goes
    // and the value becomes null.
    Text = TREinstanceSimple();
    EXPECT_FALSE(Text.isVersioned());
    EXPECT_EQ(E::eNull, Text.value().baseType());
    EXPECT_EQ(1u, Text.countOfVersion());
}

TEST_F(TREinstanceSimpleVersions, VersionIsEqualComparesTheNamedVersions) {
    setTable(Text, {"B"}, {NoValue, 0, 0});
    TREinstanceSimple other;
    place(other, false);
    other.value().string() = "B";
    EXPECT_TRUE(Text.versionIsEqual(other, 1, 0, false));
    EXPECT_FALSE(Text.versionIsEqual(other, 0, 0, false));
    // An unversioned value compares its one value with the other's named version.
    EXPECT_TRUE(other.versionIsEqual(Text, 0, 2, false));
    // The version named for the unversioned side has no effect, so "B" is compared with "A", the
    // default that version 0 of Text reads.
    EXPECT_FALSE(other.versionIsEqual(Text, 2, 0, false));
}

TEST_F(TREinstanceSimpleVersions, VersionAddAndDeleteCheckTheRootsCount) {
    setTable(Text, {"B"}, {NoValue, 0, NoValue});
    const char* const condition = "pThis->pVersions->Versions.size() == pThis->root()->countOfVersion()";
    // The entry is added before the check fails, so the table has four entries against a count of
    // three until the delete below restores the match.
    expectPrecondition(condition, [&] { Text.versionAdd(1); });
    Root.setVersionCount(3);
    Text.versionDelete(3); // the entry added above
    // The count is lowered before the entry is removed, the same order as for adding. Dropping
    // version 0 shifts the entries - 0 - to 0 -.
    Root.setVersionCount(2);
    Text.versionDelete(0);
    EXPECT_EQ("B | 0 -", table(Text));
    expectPrecondition("(Index < m_Size) && (m_Size != 0)", [&] { Text.versionDelete(5); });

    TREinstanceSimple plain;
    // Calls that work on table indexes require a table, so an unversioned value rejects them
    // instead of falling back to its default.
    expectPrecondition("pVersions != 0", [&] { plain.valueIndexFromVersion(0); });
    expectPrecondition("pVersions != 0", [&] { plain.value(0); });
    expectPrecondition("pVersions != 0", [&] { plain.setValueIndexForVersion(0, 0); });
}

TEST_F(TREinstanceSimpleVersions, TheTableHoldsAtMost65535Values) {
    Text.ensureVersionsInitialized();
    // The loop fills indexes 0 to 65534. One more value would need index 65535, which is the mark
    // for versions on the default.
    for (uint32_t i = 0; i < 0xFFFF; ++i) {
        Text.addValue();
    }
    EXPECT_EQ(0xFFFFu, Text.countOfValue());
    uint32_t code = 0;
    EXPECT_EQ("Cannot add a value: a simple instance holds at most 65535 values per version.",
              errorOf([&] { Text.addValue(); }, &code));
    EXPECT_EQ(0x80000100u, code);
    // The failed call leaves the number of values as it was.
    EXPECT_EQ(0xFFFFu, Text.countOfValue());
}

TEST_F(TREinstanceSimpleVersions, AFieldOverAVersionedValueReadsItsVersion) {
    TREcppMember<COLstring> field;
    TREcppMember<COLstring> lockedField;
    field.attachToElement(Text);
    lockedField.attachToElement(Locked);
    lockedField = "L";
    // The address is kept to show below that changing the version does not move a locked value.
    const COLstring* pLocked = &lockedField.value();

    Root.setVersion(1);
    // Assigning through the field prepares the write by itself: version 1 gets its own value
    // without an explicit beforeWrite().
    field = "B";
    EXPECT_TRUE(Text.isVersioned());
    Root.setVersion(0);
    EXPECT_EQ("A", std::string(field.value().c_str()));
    Root.setVersion(1);
    EXPECT_EQ("B", std::string(field.value().c_str()));
    EXPECT_EQ(pLocked, &lockedField.value()); // one value: the pointer stays

    // Reducing drops the table the field points into.
    Root.setVersion(2);
    field = "C";
    // "C" becomes the only value and the storage for version 2 is gone, so the field has to look
    // its value up again. Version 0 now reads "C" too.
    Text.versionReduce(2);
    EXPECT_EQ("C", std::string(field.value().c_str()));
    EXPECT_EQ("C", read(Text, 0));
}

} // namespace
