// TREtypeComplexTest.cpp - complex types: members, base and derived types, methods.
#include "TREtypeComplex.h"
#include "COLtestSupport.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREtestSupport.h"
#include "TREtypeComplexFunction.h"
#include "TREtypeComplexMember.h"
#include "TREtypeSimple.h"

#include <string>

namespace {

std::string text(const COLstring& value) { return value.c_str(); }

// A simple type is registered when it is first requested, so going through this helper also makes
// it available in the fresh registry.
TREtype& simple(TREvariantTypeEnum::EBaseType baseType) { return TREtypeSimple::getType(baseType); }

/// "Base" of two members ("Name", "Count") and "Derived" with one own member ("Flag") declared
/// after its base type was set.
class TREtypeComplexTree : public TREfreshRegistry {
protected:
    TREtypeComplexTree()
        : Base(TREtypeComplex::getType("Base", nullptr, nullptr)),
          Derived(TREtypeComplex::getType("Derived", nullptr, nullptr)) {
        // "Name" is the one identity member of the tree, which the identity tests below rely on.
        Base.addMember("Name", 1, 1, simple(TREvariantTypeEnum::eString), true, false);
        Base.addMember("Count", 1, 1, simple(TREvariantTypeEnum::eInteger), false, false);
        Derived.setBaseType(Base);
        Derived.addMember("Flag", 1, 1, simple(TREvariantTypeEnum::eBoolean), false, false);
    }

    // The registry makes both types; the fixture only refers to them and deletes nothing.
    TREtypeComplex& Base;
    TREtypeComplex& Derived;
};

TEST_F(TREtypeComplexTree, ADerivedTypeNumbersItsBaseMembersFirst) {
    // A member index is the count of base members plus the position among the own ones: "Flag" is
    // own member 0, so its index is 2 + 0 = 2.
    EXPECT_EQ(2, Derived.countOfBaseMember());
    EXPECT_EQ(1, Derived.countOfOwnMember());
    EXPECT_EQ(3, Derived.countOfMember());
    EXPECT_EQ(0, Derived.memberIndex("Name"));
    EXPECT_EQ(1, Derived.memberIndex("Count"));
    EXPECT_EQ(2, Derived.memberIndex("Flag"));
    // 0xFFFF, the largest uint16_t, is the answer for an unknown name, and case counts. A base
    // type does not know the members of its derived types either, as the next line shows.
    EXPECT_EQ(0xFFFF, Derived.memberIndex("flag"));
    EXPECT_EQ(0xFFFF, Base.memberIndex("Flag"));
    EXPECT_EQ("Flag", text(Derived.member(2).name()));
    // The addresses are compared because the derived type passes on the member object of its base
    // and keeps no copy.
    EXPECT_EQ(&Base.member(0), &Derived.member(0));
    EXPECT_EQ(&Base.member(1), Derived.getMember("Count"));
    EXPECT_EQ(nullptr, Derived.getMember("Nobody"));

    TRErootInstance root;
    TREinstanceComplex& record = root.instance();
    // Giving the record a type creates its slots in member index order, the inherited ones first.
    record.setType(Derived);
    ASSERT_EQ(3u, record.countOfMember());
    EXPECT_STREQ("string", record.member(0).getType().name());
    EXPECT_STREQ("integer", record.member(1).getType().name());
    EXPECT_STREQ("boolean", record.member(2).getType().name());
}

TEST_F(TREtypeComplexTree, BaseAndDerivedTypesAreSetOnce) {
    TREtypeComplex& other = TREtypeComplex::getType("Other", nullptr, nullptr);
    other.addMember("X", 1, 1, simple(TREvariantTypeEnum::eString), false, false);
    // The first round repeats the base already set, the second tries a different one. Both calls
    // return without an error and change nothing.
    for (TREtypeComplex* pBase : {&Base, &other}) {
        Derived.setBaseType(*pBase);
        EXPECT_EQ(&Base, &Derived.baseType());
        EXPECT_EQ(2, Derived.countOfBaseMember());
        EXPECT_EQ(3, Derived.countOfMember());
    }
    // Setting the same base again must not enter "Derived" a second time in the list of derived
    // types.
    EXPECT_EQ(1, Base.countOfDerivedType());
    EXPECT_EQ(&Derived, &Base.derivedType(0));
    EXPECT_EQ(0, other.countOfDerivedType());
    expectPrecondition("Index < m_Size", [&] { Base.derivedType(1); });

    // A type counts as derived from itself, so a true result does not prove that there is a base
    // type.
    EXPECT_TRUE(Derived.isDerivedFrom(Derived));
    EXPECT_TRUE(Derived.isDerivedFrom(Base));
    EXPECT_FALSE(Base.isDerivedFrom(Derived));
    EXPECT_FALSE(Derived.isDerivedFrom(other));

    const TREtypeComplex& loose = other;
    // hasBaseType() is the question to ask before baseType(), which demands that a base is set.
    expectPrecondition("pMember->pBaseType != 0", [&] { loose.baseType(); });
    EXPECT_FALSE(other.hasBaseType());
    EXPECT_TRUE(Derived.hasBaseType());
}

TEST_F(TREtypeComplexTree, ANameDeclaredTwiceAnswersTwoWays) {
    TREtypeComplex& twice = TREtypeComplex::getType("Twice", nullptr, nullptr);
    twice.addMember("N", 1, 1, simple(TREvariantTypeEnum::eString), false, false);
    twice.addMember("N", 1, 1, simple(TREvariantTypeEnum::eInteger), false, false);
    EXPECT_EQ(2, twice.countOfMember());
    EXPECT_EQ(2, twice.countOfOwnMember());
    // The index lookup finds the later declaration, 1, while getMember() below returns the first
    // one, member 0. With a doubled name the two must not be used interchangeably.
    EXPECT_EQ(1, twice.memberIndex("N"));
    EXPECT_EQ(&twice.member(0), twice.getMember("N"));
}

TEST_F(TREtypeComplexTree, MethodsCountTheBaseTypesFirst) {
    TREtypeComplexFunction& open = Base.addMethod("open");
    Derived.addMethod("close");
    Derived.addEvent("changed");
    EXPECT_EQ(1, Base.countOfMethod());
    // One method of the base plus one of its own. The event is kept apart and does not raise the
    // count to 3.
    EXPECT_EQ(2, Derived.countOfMethod());
    EXPECT_EQ(&open, &Derived.method(0));
    EXPECT_EQ("close", text(Derived.method(1).name()));
    EXPECT_EQ(0u, open.parameter().size());
}

TEST_F(TREtypeComplexTree, RemovingAMemberRenumbersTheLaterOnes) {
    TREtypeComplex& three = TREtypeComplex::getType("Three", nullptr, nullptr);
    // With the two base members in front, the indexes become Name 0, Count 1, X 2, Y 3 and Z 4.
    three.setBaseType(Base);
    TREtype& string = simple(TREvariantTypeEnum::eString);
    three.addMember("X", 1, 1, string, true, false);
    three.addMember("Y", 1, 1, string, true, false);
    three.addMember("Z", 1, 1, string, false, false);
    // The identity list holds the own identity members.
    ASSERT_EQ(2, three.countOfIdentity());

    // A base member is not the derived type's to remove.
    three.removeMember(1);
    // Index 1 is the inherited "Count", so the call above leaves all five members in place without
    // raising an error.
    EXPECT_EQ(5, three.countOfMember());
    EXPECT_EQ(1, three.memberIndex("Count"));

    // Index 2 is "X", the first own member. "Y" moves from 3 to 2 and "Z" from 4 to 3, so an index
    // remembered from before the removal is no longer valid.
    three.removeMember(2);
    EXPECT_EQ(4, three.countOfMember());
    EXPECT_EQ(2, three.countOfOwnMember());
    EXPECT_EQ(0xFFFF, three.memberIndex("X"));
    EXPECT_EQ(2, three.memberIndex("Y"));
    EXPECT_EQ(3, three.memberIndex("Z"));
    EXPECT_EQ("Y", text(three.member(2).name()));
    EXPECT_EQ("Z", text(three.member(3).name()));
    // The entry of "X" has left the identity list together with the member.
    ASSERT_EQ(1, three.countOfIdentity());
    // The list holds member indexes that count the base members too, so the entry of "Y" has to
    // drop from 3 to 2 with its member.
    EXPECT_EQ(2, three.identity(0));
    expectPrecondition("Index < m_Size", [&] { three.identity(1); });
}

TEST_F(TREtypeComplexTree, ATypeReadFromItsRecordCountsAfterItsBase) {
    TRErootInstance root;
    TREinstanceComplex& record = root.instance();
    {
        // Writes the record as a reader would find it: a name, an own member, the base's name.
        TREtypeComplex writer(&TREtypeComplex::__createCppClass);
        // The writer works directly on the record, so the name and the member stay there when the
        // writer goes out of scope.
        writer.initialize(record);
        writer.setName("Read");
        writer.addMember("Own", 1, 1, simple(TREvariantTypeEnum::eString), false, false);
    }
    // The base name is written into the slot directly. setBaseType() would also enter the type in
    // the base's list of derived types, which a reader does not do.
    TREinstanceSimple& baseName = static_cast<TREinstanceSimple&>(record.member(COLstring("BaseType")));
    // beforeWrite() has to precede the change of the value, as in the write helper of the last
    // test.
    baseName.beforeWrite();
    baseName.value().string() = "Base";
    TREtypeComplex read;
    read.initialize(record);
    // Here the base name from the record is turned into a base type, so the call has to follow
    // initialize(), which binds the record.
    read.onInitialized();
    EXPECT_TRUE(read.hasBaseType());
    EXPECT_EQ(&Base, &read.baseType());
    // The own member was written at index 0 and now counts after the two of the base: 2 + 0 = 2,
    // with 3 members in all.
    EXPECT_EQ(2, read.countOfBaseMember());
    EXPECT_EQ(3, read.countOfMember());
    EXPECT_EQ(2, read.memberIndex("Own"));
    EXPECT_EQ(0, read.memberIndex("Name"));
    // The base's list of derived types is not changed by reading.
    EXPECT_EQ(1, Base.countOfDerivedType());

    TRErootInstance plainRoot;
    TREtypeComplex plain;
    plain.initialize(plainRoot.instance());
    plain.addMember("Own", 1, 1, simple(TREvariantTypeEnum::eString), false, false);
    // No base was set for this record, so the same call must leave the numbering alone and "Own"
    // stays at index 0.
    plain.onInitialized();
    EXPECT_FALSE(plain.hasBaseType());
    EXPECT_EQ(1, plain.countOfMember());
    EXPECT_EQ(0, plain.memberIndex("Own"));
}

TEST_F(TREtypeComplexTree, AnUnboundTypeAndItsPreconditions) {
    // Made without a registry, a record or a create function. The two flag queries still have an
    // answer, while the calls that need one of the missing parts fail their preconditions.
    TREtypeComplex loose;
    EXPECT_FALSE(loose.isCascadeLock());
    EXPECT_FALSE(loose.hasCreateCppClass());
    expectPrecondition("pMember->pCreateCppClassFunction != 0", [&] { loose.createCppClass(); });
    expectPrecondition("ipInstance != 0", [&] { loose._initializeMembers(nullptr, nullptr, 0); });
    expectPrecondition("pInstance != 0", [&] { loose.name(); });

    EXPECT_FALSE(Base.isCascadeLock());
    Base.setCascadeLock(true);
    EXPECT_TRUE(Base.isCascadeLock());

    TRErootInstance root;
    // A type that already has its record may be bound to that same record again, but not to
    // another one.
    expectPrecondition("pInstance == 0 || pInstance == ipInstance",
                       [&] { Base._initializeMembers(&root.instance(), nullptr, 0); });
}

TEST_F(TREtypeComplexTree, TheComplexTypeTypeDescribesItself) {
    // The lower limit has no field because it follows from the upper one: a member with the limit
    // 1 is required, a repeating one may be absent.
    struct Expected {
        const char* Name;
        const char* Type;
        uint32_t MaxOccurs;
        bool Identity;
    };
    const Expected expected[] = {{"Name", "string", 1, true},
                                 {"Member", "ComplexTypeMember", 4294967295u, false},
                                 {"BaseType", "string", 1, false},
                                 {"CascadeLock", "boolean", 1, false},
                                 {"Description", "string", 1, true},
                                 {"Method", "TypeComplexFunction", 4294967295u, false},
                                 {"Event", "TypeComplexFunction", 4294967295u, false}};
    TREtypeComplex& complexType = TREtypeComplex::type();
    ASSERT_EQ(7, complexType.countOfMember());
    for (uint16_t i = 0; i < 7; ++i) {
        const TREtypeComplexMember& member = complexType.member(i);
        EXPECT_EQ(expected[i].Name, text(member.name()));
        EXPECT_EQ(expected[i].Type, text(member.memberTypeName())) << expected[i].Name;
        // For "Name" the limit is 1, which gives 1; for "Member" it is 4294967295, which gives 0.
        EXPECT_EQ(expected[i].MaxOccurs == 1 ? 1u : 0u, member.minOccurs());
        EXPECT_EQ(expected[i].MaxOccurs, member.maxOccurs());
        EXPECT_EQ(expected[i].Identity, member.isIdentity());
        EXPECT_FALSE(member.isGlobal());
    }
    // A type's record is a "ComplexType" record with seven version-locked slots.
    TREinstanceComplex& record = Base.instance();
    // The type that describes complex types is also the type of their records, its own included.
    EXPECT_EQ(&complexType, &record.type());
    ASSERT_EQ(7u, record.countOfMember());
    for (uint16_t i = 0; i < 7; ++i) {
        EXPECT_TRUE(record.member(i).isVersionLocked());
    }
    // Slot 1 is "Member", which may repeat and is therefore held as a vector and not as a single
    // value.
    EXPECT_EQ(eVector, record.member(1).classType());
}

TEST_F(TREtypeComplexTree, RecordsCompareTheirIdentityMembers) {
    // "Base" has the identity "Name" and the plain "Count".
    auto write = [](TREinstanceComplex& record, const char* name, int count) {
        // Slots 0 and 1 are "Name" and "Count" in both types, because a derived type numbers its
        // base members first. That lets one helper fill all three records.
        TREinstanceSimple& nameSlot = static_cast<TREinstanceSimple&>(record.member(0));
        nameSlot.beforeWrite();
        nameSlot.value().string() = name;
        TREinstanceSimple& countSlot = static_cast<TREinstanceSimple&>(record.member(1));
        countSlot.beforeWrite();
        countSlot.value().integer() = count;
    };
    TRErootInstance a;
    TRErootInstance b;
    TRErootInstance other;
    a.instance().setType(Base);
    b.instance().setType(Base);
    // This record gets the derived type but the same name and count as the first, so the type is
    // the only thing left to tell them apart.
    other.instance().setType(Derived);
    write(a.instance(), "LAB", 1);
    write(b.instance(), "LAB", 2);
    write(other.instance(), "LAB", 1);
    // The counts 1 and 2 differ, but "Count" is no identity member and does not take part.
    EXPECT_TRUE(a.instance().isIdentityEqual(b.instance()));
    EXPECT_FALSE(a.instance().isIdentityEqual(other.instance()));
    // Comparing a record with a simple value gives false instead of an error.
    EXPECT_FALSE(a.instance().isIdentityEqual(a.instance().member(0)));
    // Now the counts agree and the names differ, the reverse of the first case, so the records are
    // no longer equal.
    write(b.instance(), "ADT", 1);
    EXPECT_FALSE(a.instance().isIdentityEqual(b.instance()));
}

} // namespace
