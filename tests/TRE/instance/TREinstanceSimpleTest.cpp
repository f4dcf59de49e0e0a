// TREinstanceSimpleTest.cpp - values of simple instances, their errors, copies and transfers.
#include "TREinstanceSimple.h"
#include "COLrefVect.h"
#include "COLtestSupport.h"
#include "TREinstanceComplex.h"
#include "TREinstanceVector.h"
#include "TRErootInstance.h"
#include "TREtestSupport.h"
#include "TREtypeSimple.h"

#include <memory>

namespace {

// A root with a string value and a version-locked integer value under its record.
class TREinstanceSimpleTree : public ::testing::Test {
protected:
    // Both values name the root's record as parent but are members of the fixture, not slots of
    // that record. The last argument is the version lock, which Locked has and Text has not.
    TREinstanceSimpleTree() {
        TREinstance::initInstance(Text, eSimple, StringType, &Root, &Root.instance(), false);
        TREinstance::initInstance(Locked, eSimple, IntegerType, &Root, &Root.instance(), true);
    }

    TREtypeSimple StringType{TREvariantTypeEnum::eString};
    TREtypeSimple IntegerType{TREvariantTypeEnum::eInteger};
    TestRecordType RecordType{"Client"};
    TRErootInstance Root;
    // The values are declared after the types and the root, so they are destroyed while everything
    // they refer to still exists.
    TREinstanceSimple Text;
    TREinstanceSimple Locked;
};

TEST_F(TREinstanceSimpleTree, UnderOneVersionAWriteKeepsOneValue) {
    Text.beforeWrite();
    EXPECT_TRUE(Root.isDirty());
    Text.value().string() = "LAB";
    EXPECT_EQ(1u, Text.countOfVersion());
    // The single value is not counted: countOfValue() is 0 while one value serves all versions,
    // and defaultValue() and value() are then the same object.
    EXPECT_EQ(0u, Text.countOfValue());
    EXPECT_FALSE(Text.isVersioned());
    EXPECT_STREQ("LAB", Text.defaultValue().string().c_str());
    EXPECT_EQ(&Text.defaultValue(), &Text.value());

    // One value serves every version: nothing to add, drop, reduce or compact.
    Text.versionAdd(0);
    Text.versionDelete(0);
    Text.versionReduce(0);
    Text.versionCompact();
    EXPECT_STREQ("LAB", Text.value().string().c_str());
}

TEST_F(TREinstanceSimpleTree, AVersionLockedValueIsSharedByEveryVersion) {
    // Adds a second version, so versions 0 and 1 can be selected below.
    Root.addVersion(0);
    Locked.beforeWrite();
    Locked.value().integer() = 7;
    Root.setVersion(1);
    EXPECT_EQ(7, Locked.value().integer());
    Locked.beforeWrite();
    Locked.value().integer() = 8;
    Root.setVersion(0);
    // The 8 was written while version 1 was selected and is read back under version 0, so the lock
    // keeps the one value shared and countOfValue() at 0.
    EXPECT_EQ(8, Locked.value().integer());
    EXPECT_EQ(0u, Locked.countOfValue());
}

TEST_F(TREinstanceSimpleTree, MergeAndAppendUnderOneVersionKeepTheOneValue) {
    Text.value().string() = "LAB";
    TREinstanceSimple other;
    other.value().string() = "RAD";
    COLrefVect<bool> mask;
    // The mask is empty and there is one version, so neither merge() nor versionAppend() takes
    // over "RAD", though the root does end up dirty.
    Text.merge(other, mask);
    Text.versionAppend(other, 1);
    EXPECT_STREQ("LAB", Text.value().string().c_str());
    EXPECT_TRUE(Root.isDirty());
    EXPECT_TRUE(Text.versionIsEqual(Text, 0, 0, false));
    EXPECT_FALSE(Text.versionIsEqual(other, 0, 0, false));

    TREinstanceComplex record;
    expectPrecondition("Instance.classType() == eSimple", [&] { Text.merge(record, mask); });
    expectPrecondition("Instance.classType() == eSimple", [&] { Text.versionAppend(record, 1); });
    // Comparing with an instance of another class is a valid question with the answer false,
    // whereas merging or appending one is a failed precondition.
    EXPECT_FALSE(Text.versionIsEqual(record, 0, 0, false));
}

TEST(TREinstanceSimple, ValuesOutsideATreeNeedNoRoot) {
    TREinstanceSimple value;
    // Both forms of beforeWrite() must cope with a value that has no root to inform.
    value.beforeWrite();
    value.beforeWrite(3);
    value = TREvariant(12);
    EXPECT_TRUE(value == TREvariant(12));
    EXPECT_EQ(12, value.value().integer());
    EXPECT_EQ(nullptr, value.root());
}

TEST(TREinstanceSimple, BindingsAndReferencesAreRefused) {
    TREinstanceSimple value;
    uint32_t code = 0;
    // errorOf() returns the message and stores the error code through the pointer, so text and
    // code are checked from one call.
    EXPECT_EQ("Cannot bind to index 3 on simple type.", errorOf([&] { value.bindChildIndex(3); }, &code));
    EXPECT_EQ(0x80000500u, code);
    EXPECT_EQ("Cannot bind to an object with a child: Name=\"LAB\" on a simple type.",
              errorOf([&] { value.bindChildValue("Name", "LAB"); }, &code));
    EXPECT_EQ(0x80000500u, code);
    TREinstanceComplex child;
    // The path classes do not exist yet; the value refuses before it looks at them.
    alignas(8) char path[64] = {};
    alignas(8) char relationship[64] = {};
    EXPECT_EQ("Cannot create a reference for a child of a simple object.",
              errorOf(
                  [&] {
                      value.createReferenceElement(
                          &child, reinterpret_cast<TREreference&>(path),
                          reinterpret_cast<const TREcppRelationshipReference&>(relationship));
                  },
                  &code));
    EXPECT_EQ(0x80000500u, code);
    // Unlike the calls above, bindValue() answers false and does not raise an error.
    EXPECT_FALSE(value.bindValue("Name", "LAB"));
}

TEST(TREinstanceSimple, InitInstanceChecksClassAndType) {
    TREtypeSimple text(TREvariantTypeEnum::eString);
    TREtypeSimple integer(TREvariantTypeEnum::eInteger);
    TestRecordType record("Client");
    TREinstanceSimple value;
    uint32_t code = 0;
    EXPECT_EQ("Incorrect data type.",
              errorOf([&] { value.initInstance(static_cast<EClassType>(1), text); }, &code));
    EXPECT_EQ(0x80000100u, code);
    // The class asked for and the class of the type must agree: a simple slot refuses a record
    // type, and further down a record slot refuses a simple type.
    expectPrecondition("Type.classType() == eSimple", [&] { value.initInstance(eSimple, record); });

    // For eSimple the slot itself is returned. For eComplex, as with held below, the result is a
    // separate record that the slot holds as its value.
    EXPECT_EQ(&value, &value.initInstance(eSimple, text));
    value.initInstance(eSimple, integer); // a typed value keeps its type
    EXPECT_EQ(&text, &value.type());
    EXPECT_TRUE(value.isInstanceOf(text));
    EXPECT_FALSE(value.isInstanceOf(integer));

    TREinstanceSimple slot;
    expectPrecondition("Type.classType() == eComplex", [&] { slot.initInstance(eComplex, text); });
    TREinstance& held = slot.initInstance(eComplex, record);
    EXPECT_EQ(&held, &slot.initInstance(eComplex, record)); // the held record stays
    EXPECT_EQ(&record, &held.getType());

    // A slot holding a value of another kind refuses to hold a record.
    value.value().string() = "LAB";
    EXPECT_EQ("Incorrect type expected complex but got string",
              errorOf([&] { value.initInstance(eComplex, record); }));
}

TEST_F(TREinstanceSimpleTree, ANewHeldInstanceTakesTheSlotsPlace) {
    TREinstanceSimple slot;
    TREinstance::initInstance(slot, eSimple, StringType, &Root, &Root.instance(), false);
    // The held record is linked as if it stood where the slot stands: its parent is the root's
    // record, not the slot.
    TREinstance& record = slot.initInstance(eComplex, RecordType);
    EXPECT_EQ(&Root, record.root());
    EXPECT_EQ(&Root.instance(), record.parent());
    EXPECT_FALSE(slot.isEqual(record));
    EXPECT_FALSE(record.isEqual(slot));

    TREinstanceSimple vectorSlot;
    TREinstance::initInstance(vectorSlot, eSimple, StringType, &Root, &Root.instance(), false);
    // For a vector the type passed is that of its elements, so a simple type is accepted with
    // eVector.
    TREinstance& vector = vectorSlot.initInstance(eVector, StringType);
    EXPECT_EQ(&Root, vector.root());
    EXPECT_EQ(&Root.instance(), vector.parent());
}

TEST(TREinstanceSimple, EqualityComparesTheValues) {
    TREinstanceSimple a;
    TREinstanceSimple b;
    TREinstanceComplex record;
    a.value().integer() = 5;
    // The two values have different integer types but the same number, so equality goes by value:
    // 5 equals 5, and 6 does not.
    b.value().smallInteger() = 5;
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_TRUE(a.isIdentityEqual(b));
    b.value().smallInteger() = 6;
    EXPECT_FALSE(a.isEqual(b));
    EXPECT_FALSE(a.isIdentityEqual(b));
    // An instance of another class is simply unequal; neither comparison treats it as an error.
    EXPECT_FALSE(a.isEqual(record));
    EXPECT_FALSE(a.isIdentityEqual(record));
}

TEST(TREinstanceSimple, EnsureVariantInitializedGivesANullValueItsTypesDefault) {
    struct Case {
        TREvariantTypeEnum::EBaseType Type;
        TREvariantTypeEnum::EBaseType Want; ///< the value's base type afterwards
    };
    // Want equals Type where the type has a default value of its own. The null, record and vector
    // types leave the value null, and isDefault() holds for null as well.
    const Case cases[] = {
        {TREvariantTypeEnum::eString, TREvariantTypeEnum::eString},
        {TREvariantTypeEnum::eBoolean, TREvariantTypeEnum::eBoolean},
        {TREvariantTypeEnum::eInteger, TREvariantTypeEnum::eInteger},
        {TREvariantTypeEnum::eDateTime, TREvariantTypeEnum::eDateTime},
        {TREvariantTypeEnum::eBinary, TREvariantTypeEnum::eBinary},
        // These leave the value null.
        {TREvariantTypeEnum::eNull, TREvariantTypeEnum::eNull},
        {TREvariantTypeEnum::eInstanceComplex, TREvariantTypeEnum::eNull},
        {TREvariantTypeEnum::eInstanceVector, TREvariantTypeEnum::eNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Type);
        TREtypeSimple type(c.Type);
        TREinstanceSimple value;
        value.setType(type);
        value.ensureVariantInitialized();
        EXPECT_EQ(c.Want, value.value().baseType());
        EXPECT_TRUE(value.value().isDefault());
    }

    TREinstanceSimple untyped;
    expectPrecondition("pType != 0", [&] { untyped.ensureVariantInitialized(); });
    TREtypeSimple text(TREvariantTypeEnum::eString);
    TREinstanceSimple number;
    number.setType(text);
    // A value that is not null is checked against the type and not converted, so an integer in a
    // string slot raises the error below.
    number.value().integer() = 3;
    EXPECT_EQ("Incorrect type expected string but got integer",
              errorOf([&] { number.ensureVariantInitialized(); }));
}

TEST_F(TREinstanceSimpleTree, CopyTakesTypeAndValue) {
    TREinstanceSimple source;
    source.setType(IntegerType);
    source.value().integer() = 42;
    // The target's own type gives way: Text was a string and becomes an integer along with the
    // value 42.
    Text.copy(source);
    EXPECT_EQ(&IntegerType, &Text.type());
    EXPECT_EQ(42, Text.value().integer());
    EXPECT_TRUE(Root.isDirty());

    TREinstanceSimple untyped;
    // Copying from an untyped slot clears both type and value, so nothing of the 42 remains.
    Text.copy(untyped);
    EXPECT_FALSE(Text.hasType());
    EXPECT_EQ(TREvariantTypeEnum::eNull, Text.value().baseType());

    TREinstanceComplex record;
    expectPrecondition("Orig.classType() == eSimple", [&] { Text.copy(record); });
}

TEST_F(TREinstanceSimpleTree, CopyOfAHeldRecordMakesANewOneInThisTree) {
    TREinstanceSimple source;
    TREinstance& sourceRecord = source.initInstance(eComplex, RecordType);

    Text.copy(source);
    // toInstance() looks through a slot to the record it holds, so the addresses below compare the
    // records and not the slots.
    TREinstance& copied = TREinstance::toInstance(Text);
    EXPECT_NE(&sourceRecord, &copied);
    EXPECT_EQ(&Root, copied.root());
    EXPECT_EQ(&Root.instance(), copied.parent());

    // The copy forwards its tree operations: fixup moves the held record along.
    TRErootInstance other;
    Text.fixup(&other, &other.instance());
    EXPECT_EQ(&other, copied.root());
    // The other root dies at the end of this test, before the fixture's Text, so the slot and its
    // record have to be moved back first.
    Text.fixup(&Root, &Root.instance());
}

TEST_F(TREinstanceSimpleTree, AttachImplMovesTheValueAndEmptiesTheSource) {
    TREinstanceSimple source;
    source.setType(IntegerType);
    source.value().integer() = 42;
    Text.attachImpl(&source);
    EXPECT_EQ(&IntegerType, &Text.type());
    EXPECT_EQ(42, Text.value().integer());
    // An unversioned source keeps its plain value; only held instances move.
    EXPECT_EQ(42, source.value().integer());

    TREinstanceSimple holder;
    TREinstance& record = holder.initInstance(eComplex, RecordType);
    // The held record itself moves, as its unchanged address shows, and is linked to the root of
    // Text. The source is left null, so the record has one holder at a time.
    Text.attach(&holder);
    EXPECT_EQ(&record, &TREinstance::toInstance(Text));
    EXPECT_EQ(&Root, record.root());
    EXPECT_EQ(TREvariantTypeEnum::eNull, holder.value().baseType());
    // The integer type taken over above is gone: the slot that now holds a record has no type of
    // its own.
    EXPECT_FALSE(Text.hasType());

    // The slot that took a record hands it on again.
    TREinstanceSimple next;
    next.attachImpl(&Text);
    EXPECT_EQ(&record, &TREinstance::toInstance(next));
    // With the record handed on, Text holds no instance, and toInstance() gives back the slot
    // itself.
    EXPECT_EQ(&Text, &TREinstance::toInstance(Text));

    TREinstanceComplex plain;
    expectPrecondition("pOrig->classType() == eSimple", [&] { Text.attachImpl(&plain); });
}

TEST(TREinstanceSimple, ACopiedSlotIsOutsideTheTreeWithItsOwnHeldRecord) {
    TestRecordType recordType("Client");
    TREtypeSimple text(TREvariantTypeEnum::eString);
    TRErootInstance root;
    TREinstanceSimple slot;
    TREinstance& record =
        TREinstance::initInstance(slot, eComplex, recordType, &root, &root.instance(), true);

    TREinstanceSimple copy(slot);
    // Copying leaves the tree behind: neither the new slot nor the record it holds has a root,
    // although the original was linked and version-locked.
    EXPECT_EQ(nullptr, copy.root());
    EXPECT_NE(&record, &copy.value().complex());
    EXPECT_EQ(nullptr, copy.value().complex().root());

    TREinstanceSimple assigned;
    assigned.setType(text);
    // The target has a type before the assignment, so hasType() turning false shows that an empty
    // source overwrites and is not skipped.
    assigned = TREinstanceSimple(); // an empty slot clears type and value
    EXPECT_FALSE(assigned.hasType());
    // The slot holds a record at this point; assigning an empty slot replaces it with null.
    slot = assigned;
    EXPECT_EQ(TREvariantTypeEnum::eNull, slot.value().baseType());
}

} // namespace
