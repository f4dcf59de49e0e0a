// TREinstanceComplexVersionsTest.cpp - records with a type per version, and versions of whole trees.
#include "COLrefVect.h"
#include "COLtestSupport.h"
#include "TREinstanceIteration.h"
#include "TREinstanceIterationParameters.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVisitor.h"
#include "TREmergedIdMap.h"
#include "TREtestSupport.h"
#include "TREtypeSimple.h"

#include <string>
#include <vector>

namespace {

using E = TREvariantTypeEnum;

/// Logs "<callback> <name> <index>" for every call of a walk.
class NameLog : public TREinstanceVisitor {
public:
    // Each callback returns true through log(), so the log never ends a walk early and start() can
    // report a complete one.
    bool onSimple(TREinstance&, TREinstanceIterationParameters& p) override { return log("simple", p); }
    bool onComplexBegin(TREinstance&, TREinstanceIterationParameters& p) override {
        return log("complex", p);
    }
    bool onComplexEnd(TREinstance&, TREinstanceIterationParameters& p) override { return log("/complex", p); }
    bool onVectorBegin(TREinstance&, TREinstanceIterationParameters& p) override { return log("vector", p); }
    bool onVectorEnd(TREinstance&, TREinstanceIterationParameters& p) override { return log("/vector", p); }

    std::vector<std::string> Log;

private:
    // The record a walk starts from has no name and arrives with index -1, so a null name is
    // logged as "-" and that entry reads "complex - -1".
    bool log(const char* what, TREinstanceIterationParameters& p) {
        Log.push_back(std::string(what) + " " + (p.name ? p.name : "-") + " " + std::to_string(p.index));
        return true;
    }
};

// Type A with string members a0, a1, a2; B with b0, b1; D derived from A with d0. The root
// record has type A with its three slots written "a0".."a2".
class TREinstanceComplexVersions : public TREfreshRegistry {
protected:
    // A receives its members before D is derived from it, and Top receives its type before
    // ensureChildren() builds slots from that type. No version has been added yet, so the three
    // writes fill the single value of each slot.
    TREinstanceComplexVersions() {
        for (const char* name : {"a0", "a1", "a2"}) {
            A.addMember(name, 1, 1, String, false, false);
        }
        B.addMember("b0", 1, 1, String, false, false);
        B.addMember("b1", 1, 1, String, false, false);
        D.setBaseType(A);
        D.addMember("d0", 1, 1, String, false, false);
        Top.setType(A);
        Top.ensureChildren();
        for (uint16_t i = 0; i < 3; ++i) {
            write(Top.member(i), "a" + std::to_string(i));
        }
    }
    // The cast is unchecked, so the caller must pass a slot that holds a simple string value. The
    // text goes straight into the value that the current version reads; beforeWrite() is not
    // called here, so a test that needs a separate value per version must call it first.
    static void write(TREinstance& value, const std::string& text) {
        static_cast<TREinstanceSimple&>(value).value().string() = text.c_str();
    }
    // The result depends on the root's current version, because value() picks the value that this
    // version uses.
    static std::string read(const TREinstance& value) {
        return static_cast<const TREinstanceSimple&>(value).value().string().c_str();
    }
    /// The type table as "A{0,1,2} B{3,4} | 0 1 | 5 slots".
    std::string table() {
        // The text has three parts: each type with the slots of its own members, the type index of
        // each root version, and the number of slots. Inherited members are left out, so a type D
        // derived from A shows as D{5} although it has four members.
        std::string out;
        for (uint16_t t = 0; t < Top.countOfType(); ++t) {
            out += std::string(Top.type(t).name()) + "{";
            for (uint16_t j = 0; j < Top.type(t).countOfOwnMember(); ++j) {
                out += (j ? "," : "") + std::to_string(Top.valueIndexFromTypeIndex(t, j));
            }
            out += "} ";
        }
        out += "|";
        for (uint16_t v = 0; v < Root.countOfVersion(); ++v) {
            out += " " + std::to_string(Top.typeIndexFromVersion(v));
        }
        return out + " | " + std::to_string(Top.defaultCountOfMember()) + " slots";
    }
    /// The values of every slot, in slot order.
    std::vector<std::string> values() {
        std::vector<std::string> out;
        // The index here is a slot index over all types, not a member index of the current type,
        // so slots of types that the current version does not use are read too.
        for (uint16_t i = 0; i < Top.defaultCountOfMember(); ++i) {
            out.push_back(read(*Top.bindChildIndex(i)));
        }
        return out;
    }
    /// Two versions, version 1 current, type B there.
    void replaceByBInVersion1() {
        // The order matters: the new version starts with version 0's type, and it must be current
        // before setType(), or version 0 would change type instead. The writes need no
        // beforeWrite(), because member(0) and member(1) now lead to slots 3 and 4, which version
        // 0 does not use.
        Root.addVersion(0);
        Root.setVersion(1);
        Top.setType(B);
        write(Top.member(0), "b0");
        write(Top.member(1), "b1");
    }

    TREtype& String = TREtypeSimple::getType(E::eString);
    TREtypeComplex& A = TREtypeComplex::getType("A", nullptr, nullptr);
    TREtypeComplex& B = TREtypeComplex::getType("B", nullptr, nullptr);
    TREtypeComplex& D = TREtypeComplex::getType("D", nullptr, nullptr);
    // Top refers into Root, so Root must stay declared before it; members are initialised in
    // declaration order.
    TRErootInstance Root;
    TREinstanceComplex& Top = Root.instance();
};

TEST_F(TREinstanceComplexVersions, UnderOneVersionSetTypeOnlyReplacesTheType) {
    // With one version there is no need for a type table: the type is swapped in place, and a type
    // count of 0 is how an unversioned record shows itself.
    Top.setType(B);
    EXPECT_EQ(&B, &Top.type());
    EXPECT_FALSE(Top.isVersioned());
    EXPECT_EQ(1u, Top.countOfVersion());
    EXPECT_EQ(0u, Top.countOfType());
}

TEST_F(TREinstanceComplexVersions, AnotherTypeInOneVersionGetsSlotsOfItsOwn) {
    replaceByBInVersion1();
    EXPECT_EQ("A{0,1,2} B{3,4} | 0 1 | 5 slots", table());
    EXPECT_EQ(2u, Top.countOfMember());
    // member() counts within the current version's type, while bindChildIndex() counts slots.
    // Under version 1, member 0 is B's b0 in slot 3; under version 0 the same call gives slot 0.
    EXPECT_EQ(Top.bindChildIndex(3), &Top.member(0));
    EXPECT_EQ(&B, &Top.type());
    EXPECT_EQ("b0", read(Top.member(COLstring("b0"))));
    Root.setVersion(0);
    EXPECT_EQ(3u, Top.countOfMember());
    EXPECT_EQ(Top.bindChildIndex(0), &Top.member(0));
    EXPECT_EQ(&A, &Top.type());
    EXPECT_EQ("a2", read(Top.member(2)));
    // Version 0 is current and its type A has no b1, yet the value is found, because the first
    // argument selects B whatever version is current. Here 1 is both B's version and its index in
    // the type table.
    EXPECT_EQ("b1", read(Top.defaultMember(1, COLstring("b1"))));
    EXPECT_EQ(2u, Top.countOfVersion()); // one type per version of the root
}

TEST_F(TREinstanceComplexVersions, ReduceToTheNewTypeKeepsItsSlotsOnly) {
    replaceByBInVersion1();
    // B's slots 3 and 4 become slots 0 and 1, A's three slots go, and the type table is dropped,
    // so the type count returns to 0.
    Top.versionReduce(1);
    EXPECT_EQ(0u, Top.countOfType());
    EXPECT_EQ(&B, &Top.type());
    EXPECT_EQ((std::vector<std::string>{"b0", "b1"}), values());
}

TEST_F(TREinstanceComplexVersions, ReduceToTheOldTypeKeepsItsSlotsOnly) {
    replaceByBInVersion1();
    // Version 1 is still current when version 0 is kept. The record nevertheless reports A, since
    // without a type table its one type answers for every version.
    Top.versionReduce(0);
    EXPECT_EQ(0u, Top.countOfType());
    EXPECT_EQ(&A, &Top.type());
    EXPECT_EQ((std::vector<std::string>{"a0", "a1", "a2"}), values());
}

TEST_F(TREinstanceComplexVersions, AKnownTypeIsFoundAgainAndABaseTypeSharesItsSlots) {
    replaceByBInVersion1();
    // A is found at index 0 and reused, so no slots are added. B stays in the table with slots 3
    // and 4 although no version refers to it any more.
    Top.setType(A);
    EXPECT_EQ("A{0,1,2} B{3,4} | 0 0 | 5 slots", table());

    // D inherits A's three members and A is already in the table, so D shares slots 0 to 2 and
    // only d0 gets a new slot, 5. The values written for A are therefore readable through D.
    Top.setType(D);
    EXPECT_EQ("A{0,1,2} B{3,4} D{5} | 0 2 | 6 slots", table());
    // Members are numbered from the base type on: members 0 to 2 of D map to slots 0 to 2, and
    // member 3, d0, jumps to slot 5 because B holds 3 and 4.
    for (uint16_t m = 0; m < 3; ++m) {
        EXPECT_EQ(m, Top.valueIndexOfMember(2, m));
    }
    EXPECT_EQ(5u, Top.valueIndexOfMember(2, 3));
    EXPECT_EQ(4u, Top.countOfMember());
    EXPECT_EQ("a1", read(Top.member(1)));
    // Slot 1 counts as used by D through its base A, while slot 3 belongs to B alone.
    EXPECT_TRUE(Top.usesValueIndex(2, 1));
    EXPECT_FALSE(Top.usesValueIndex(2, 3));
    EXPECT_EQ(0u, Top.findTypeIndex(A));
    // A type that is not in the table yields the number of types, here 3, so a result must be
    // compared with countOfType() before it is used as an index.
    EXPECT_EQ(3u, Top.findTypeIndex(TREtypeComplex::getType("Unused", nullptr, nullptr)));
}

TEST_F(TREinstanceComplexVersions, AskingUnderTwoVersionsMakesTheRecordVersioned) {
    // Both versions start with the one type the record had, so no slot is added.
    Root.addVersion(0);
    EXPECT_TRUE(Top.isVersioned());
    EXPECT_EQ("A{0,1,2} | 0 0 | 3 slots", table());

    Root.addVersion(0); // the root counts the third version, then tells the record
    EXPECT_EQ("A{0,1,2} | 0 0 0 | 3 slots", table());
    expectPrecondition("pThis->pVersions->Versions.size() == pThis->root()->countOfVersion()",
                       [&] { Top.versionAdd(0); });
    EXPECT_EQ(4u, Top.countOfVersion()); // the entry is added before the check

    // After the failed call the record has four entries, so 7 is out of range whichever count is
    // used.
    expectPrecondition("Index < m_Size", [&] { Top.typeIndexFromVersion(7); });
    // This record has neither type nor versions: asking for type 0 fails on the empty table, and a
    // table cannot be built without a first type to put in it.
    TREinstanceComplex untyped;
    expectPrecondition("Index < m_Size", [&] { untyped.type(0); });
    expectPrecondition("pType != 0", [&] { untyped.ensureVersionsInitialized(); });
}

TEST_F(TREinstanceComplexVersions, MergedAndAppendedRecordsCarryTheirObjectIds) {
    struct Case {
        uint32_t Own;
        uint32_t Source;
        uint32_t Kept;
        bool Recorded; ///< the root records that the source's id now means the kept one
    };
    // An id of 0 means that there is none. With own id 0 the target takes over 5 and nothing needs
    // translating; with own id 3 it keeps 3, and the root maps 5 to 3 so that the source's former
    // id can still be resolved.
    const Case cases[] = {{0, 5, 5, false}, {3, 5, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Own);
        // Both roots are created anew for each case, so ids and merge records from one case cannot
        // reach the next.
        TRErootInstance root;
        TREinstanceComplex& target = root.instance();
        target.setType(A);
        if (c.Own) {
            target.setObjectId(c.Own);
        }
        TRErootInstance otherRoot;
        TREinstanceComplex& source = otherRoot.instance();
        source.setType(A);
        source.setObjectId(c.Source);
        target.mergeObjectId(source);
        EXPECT_EQ(c.Kept, target.objectId());
        // The id moves rather than being copied: the source drops to 0 and its root no longer
        // finds a record under the old id.
        EXPECT_EQ(0u, source.objectId());
        EXPECT_EQ(nullptr, otherRoot.instanceGlobal("A", c.Source));
        EXPECT_EQ(&target, root.instanceGlobal("A", c.Kept));
        TREmergedIdMap* pMerged = root.mergedIdMap("A");
        EXPECT_EQ(c.Recorded, pMerged != nullptr);
        // A failed EXPECT does not end the test, and the first case has no map at all, so the
        // pointer is tested before use.
        if (pMerged) {
            EXPECT_EQ(c.Kept, (*pMerged)[c.Source]);
        }
    }
}

TEST_F(TREinstanceComplexVersions, MergeTakesTheFlaggedVersions) {
    TRErootInstance otherRoot;
    TREinstanceComplex& other = otherRoot.instance();
    other.setType(A);
    write(other.member(0), "x0");
    other.setObjectId(9);

    // Nothing flagged: no member merged, the id carried over all the same.
    COLrefVect<bool> mask;
    // The mask has one flag per version of the receiving record, which has a single version at
    // this point.
    mask.push_back(false);
    Top.merge(other, mask);
    EXPECT_EQ("a0", read(Top.member(0)));
    EXPECT_EQ(9u, Top.objectId());

    // Two versions, version 1 flagged: it reads the other's value, version 0 keeps its own.
    Root.addVersion(0);
    // The mask is now {false, true}, matching the two versions, and it serves the merge with the B
    // record below as well.
    mask.push_back(true);
    Top.merge(other, mask);
    Root.setVersion(1);
    EXPECT_EQ("x0", read(Top.member(0)));
    Root.setVersion(0);
    EXPECT_EQ("a0", read(Top.member(0)));

    // Another type in the flagged version: a versioned record takes it with slots of its own.
    EXPECT_TRUE(Top.isVersioned());
    TRErootInstance bRoot;
    TREinstanceComplex& ofB = bRoot.instance();
    ofB.setType(B);
    write(ofB.member(1), "y1");
    // Only version 1 is flagged, so its entry moves to B at type index 1 while version 0 stays on
    // A. The value y1 of B's member 1 ends up in slot 4.
    Top.merge(ofB, mask);
    EXPECT_EQ("A{0,1,2} B{3,4} | 0 1 | 5 slots", table());
    Root.setVersion(1);
    EXPECT_EQ("y1", read(Top.member(1)));
}

TEST_F(TREinstanceComplexVersions, AppendGivesTheOtherRootsVersionsTheirTypes) {
    TRErootInstance otherRoot;
    TREinstanceComplex& other = otherRoot.instance();
    other.setType(B);
    write(other.member(0), "z0");
    // The root's count is raised on its own, and versionAppend() then supplies the record's entry
    // for the new version. Its second argument is the number of versions held before, so version 0
    // of the other root becomes version 1 here.
    Root.setVersionCount(2);
    Top.versionAppend(other, 1);
    EXPECT_EQ("A{0,1,2} B{3,4} | 0 1 | 5 slots", table());
    Root.setVersion(1);
    EXPECT_EQ("z0", read(Top.member(0)));
    Root.setVersion(0);
    EXPECT_EQ("a0", read(Top.member(0)));

    TREinstanceSimple value;
    expectPrecondition("Instance.classType() == eComplex", [&] { Top.versionAppend(value, 1); });
}

TEST_F(TREinstanceComplexVersions, VersionIsEqualComparesTypesAndMembers) {
    TRErootInstance otherRoot;
    TREinstanceComplex& other = otherRoot.instance();
    other.setType(A);
    for (uint16_t i = 0; i < 3; ++i) {
        write(other.member(i), "a" + std::to_string(i));
    }
    // The two numbers are this record's version and the other's version; the flag limits the
    // comparison to identity.
    EXPECT_TRUE(Top.versionIsEqual(other, 0, 0, false));
    write(other.member(2), "changed");
    EXPECT_FALSE(Top.versionIsEqual(other, 0, 0, false));
    // A has no identity members: identity only asks for the same type.
    EXPECT_TRUE(Top.versionIsEqual(other, 0, 0, true));
    other.setType(B);
    EXPECT_FALSE(Top.versionIsEqual(other, 0, 0, true));
    TREinstanceSimple value;
    // Comparing with an instance that is not a record gives false, unlike versionAppend(), which
    // treats it as a broken precondition.
    EXPECT_FALSE(Top.versionIsEqual(value, 0, 0, false));

    // Versioned: this record's type of the version asked.
    replaceByBInVersion1();
    // Version 1 has type B like the other record, and version 0 has type A. The identity flag is
    // set, so the differing member values play no part.
    EXPECT_TRUE(Top.versionIsEqual(other, 1, 0, true));
    EXPECT_FALSE(Top.versionIsEqual(other, 0, 0, true));
}

TEST_F(TREinstanceComplexVersions, TheWalkVisitsEachTypesOwnMembers) {
    Top.setType(D);
    Top.ensureChildren();
    replaceByBInVersion1();
    TREinstanceIteration walk;
    NameLog log;
    // Version 1 with type B is current, but the walk covers the slots of every type in the table
    // inside one begin and end pair. Indexes are member numbers within a type, so they start again
    // at 0 for b0.
    EXPECT_TRUE(walk.start(Top, log));
    // A (the base of D), then D's own member numbered after A's, then B.
    EXPECT_EQ((std::vector<std::string>{"complex - -1", "simple a0 0", "simple a1 1", "simple a2 2",
                                        "simple d0 3", "simple b0 0", "simple b1 1", "/complex - -1"}),
              log.Log);
}

TEST_F(TREinstanceComplexVersions, CopyAllInstanceDataTakesTheSourcesSlots) {
    TRErootInstance otherRoot;
    TREinstanceComplex& source = otherRoot.instance();
    source.setType(A);
    write(source.member(1), "s1");

    // One version: the slots take over the source's slots.
    EXPECT_FALSE(Top.copyAllInstanceData(source, nullptr));
    EXPECT_EQ("s1", read(Top.member(1)));
    // The source never wrote its member 0, so the null value replaces "a0": unset slots are taken
    // over as well.
    EXPECT_EQ(E::eNull, static_cast<const TREinstanceSimple&>(Top.member(0)).value().baseType());

    // Several versions: values are copied at each index, the source keeps them.
    write(source.member(2), "s2");
    Root.addVersion(0);
    // The result tells the two ways apart: false when the slots were taken over, true when values
    // were copied one by one.
    EXPECT_TRUE(Top.copyAllInstanceData(source, nullptr));
    EXPECT_EQ("s2", read(Top.member(2)));
    EXPECT_EQ("s2", read(source.member(2)));
}

TEST_F(TREinstanceComplexVersions, AddTypeKeepsTheCurrentType) {
    // The type table is created even under one version. B gets slots 3 and 4 in advance, but the
    // only version entry still points to A.
    Top.addType(B);
    EXPECT_EQ("A{0,1,2} B{3,4} | 0 | 5 slots", table());
    EXPECT_EQ(&A, &Top.type());
    EXPECT_EQ(1u, Top.valueIndexFromTypeIndex(0, 1));
}

TEST_F(TREinstanceComplexVersions, VersionsOfATreeOfValuesAndRecords) {
    TREtypeComplex& Holder = TREtypeComplex::getType("Holder", nullptr, nullptr);
    Holder.addMember("name", 1, 1, String, false, false);
    Holder.addMember("inner", 1, 1, A, false, false);
    TRErootInstance tree;
    TREinstanceComplex& top = tree.instance();
    // This tree has a root of its own, so the versions added below do not affect the fixture's
    // record.
    top.setType(Holder);
    TREinstanceComplex& inner = static_cast<TREinstanceComplex&>(top.member(1));
    write(top.member(0), "v0");
    write(inner.member(2), "i0");

    tree.addVersion(0);
    tree.setVersion(1);
    // Both versions still share one value here. beforeWrite() gives version 1 its own copy;
    // without it "v1" would also replace what version 0 reads. The nested record follows the same
    // rule at its simple member.
    top.member(0).beforeWrite();
    write(top.member(0), "v1");
    inner.member(2).beforeWrite();
    write(inner.member(2), "i1");
    tree.setVersion(0);
    EXPECT_EQ("v0", read(top.member(0)));
    EXPECT_EQ("i0", read(inner.member(2)));

    tree.addVersion(1); // version 2 starts as a copy of version 1
    tree.setVersion(2);
    EXPECT_EQ("v1", read(top.member(0)));
    EXPECT_EQ("i1", read(inner.member(2)));

    // Later versions move down by one, so the former versions 1 and 2 become 0 and 1. Version 2
    // was current and no longer exists, hence a valid version is selected before reading.
    tree.deleteVersion(0);
    tree.setVersion(0);
    EXPECT_EQ(2u, tree.countOfVersion());
    EXPECT_EQ("v1", read(top.member(0)));
    EXPECT_EQ("i1", read(inner.member(2)));
}

} // namespace
