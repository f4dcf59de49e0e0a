// TREcppMemberSimpleTest.cpp - member fields over strings, flags and numbers.
#include "COLtestSupport.h"
#include "TREcppMember.h"
#include "TREinstanceComplex.h"
#include "TRErootInstance.h"
#include "TREtestSupport.h"
#include "TREtypeComplexMember.h"

namespace {

TREinstanceSimple& simple(TREinstance& instance) { return static_cast<TREinstanceSimple&>(instance); }

// A root record with one slot of each simple base type, and a nested record in slot 4.
class TREcppMemberSimpleTree : public ::testing::Test {
protected:
    TREcppMemberSimpleTree() {
        TREinstanceComplex& top = Root.instance();
        top.setCountOfMembers(5);
        top.setMember(0, eSimple, String, false);
        top.setMember(1, eSimple, Boolean, false);
        top.setMember(2, eSimple, Integer, false);
        top.setMember(3, eSimple, SmallInteger, false);
        top.setMember(4, eComplex, Record, false);
    }
    TREinstanceSimple& slot(uint16_t index) { return simple(Root.instance().member(index)); }

    TREtypeSimple String{TREvariantTypeEnum::eString};
    TREtypeSimple Boolean{TREvariantTypeEnum::eBoolean};
    TREtypeSimple Integer{TREvariantTypeEnum::eInteger};
    TREtypeSimple SmallInteger{TREvariantTypeEnum::eSmallInteger};
    TestRecordType Record{"Client"};
    TRErootInstance Root;
};

TEST_F(TREcppMemberSimpleTree, FieldsReadAndWriteTheirSlots) {
    TREcppMember<COLstring> name;
    TREcppMember<bool> enabled;
    TREcppMember<unsigned int> pollTime;
    TREcppMember<unsigned short> port;
    name.attachToElement(slot(0));
    enabled.attachToElement(slot(1));
    pollTime.attachToElement(slot(2));
    port.attachToElement(slot(3));

    // Null values read as their base type's default.
    EXPECT_EQ("", std::string(name.value().c_str()));
    EXPECT_FALSE(enabled.value());
    EXPECT_EQ(0u, pollTime.value());
    EXPECT_EQ(0u, port.value());
    EXPECT_FALSE(Root.isDirty());

    name = "LAB";
    EXPECT_TRUE(Root.isDirty());
    Root.resetDirty();
    enabled = true;
    EXPECT_TRUE(Root.isDirty());
    pollTime = 4294967295u;
    port = 65535;

    EXPECT_EQ("LAB", std::string(slot(0).value().string().c_str()));
    EXPECT_TRUE(slot(1).value().boolean());
    EXPECT_EQ(-1, slot(2).value().integer());
    // The unsigned 16-bit value is the smallInteger -1: it prints so and reads back unchanged.
    EXPECT_EQ(-1, slot(3).value().smallInteger());
    EXPECT_EQ("-1", std::string(slot(3).value().toString().c_str()));
    EXPECT_EQ(4294967295u, pollTime.value());
    EXPECT_EQ(65535u, port.value());

    // Two reads give the same string object.
    EXPECT_EQ(&name.value(), &name.value());
    EXPECT_EQ(&slot(0).value().string(), &name.value());
    name.assign("RAD");
    EXPECT_EQ("RAD", std::string(name.value().c_str()));
    EXPECT_EQ(1u, name.minOccurs());
    EXPECT_EQ(1u, name.maxOccurs());
}

TEST_F(TREcppMemberSimpleTree, AValueOfAnotherBaseTypeFailsTheVariantsCheck) {
    TREcppMember<COLstring> name;
    name.attachToElement(slot(2)); // an integer slot
    slot(2).value().integer() = 5;
    EXPECT_EQ("Incorrect type expected string but got integer", errorOf([&] { name.value(); }));
    EXPECT_EQ("Incorrect type expected string but got integer", errorOf([&] { name = "x"; }));
    EXPECT_EQ(5, slot(2).value().integer());

    // A record is no simple value: neither as an element nor when bound by hand.
    TREcppMember<bool> flag;
    expectPrecondition("Instance.classType() == _INSTANCE::ClassType",
                       [&] { flag.attachToElement(Root.instance().member(4)); });
    flag.attachToInstance(&Root.instance().member(4));
    expectPrecondition("pLocalBoundInstance->classType() == TInstance::ClassType", [&] { flag.value(); });
}

TEST_F(TREcppMemberSimpleTree, ADetachedFieldFails) {
    TREcppMember<COLstring> name;
    expectPrecondition("pInstance != 0", [&] { name.value(); });
    expectPrecondition("this->pInstance != 0", [&] { name = "x"; });
    expectPrecondition("pInstance != 0", [&] { name.assign("x"); });
    // Detached again after a read: the cached value is not handed out.
    name.attachToElement(slot(0));
    name.value();
    name.detachFromInstance();
    expectPrecondition("pInstance != 0", [&] { name.value(); });
}

TEST_F(TREcppMemberSimpleTree, AssigningAFieldMovesItsAttachment) {
    TREcppMember<COLstring> a;
    TREcppMember<COLstring> b;
    a.attachToElement(slot(0));
    a = "LAB";
    b = a;
    EXPECT_EQ(nullptr, a.instance());
    EXPECT_EQ(&slot(0), b.instance());
    EXPECT_EQ(&b, slot(0).cppMember());
    EXPECT_EQ("LAB", std::string(b.value().c_str()));
    expectPrecondition("pInstance != 0", [&] { a.value(); });

    TREcppMember<COLstring> c(b);
    EXPECT_EQ(nullptr, b.instance());
    EXPECT_EQ("LAB", std::string(c.value().c_str()));
}

// The cached pointer never outlives the value it points at.
TEST_F(TREcppMemberSimpleTree, AReplacedValueIsTakenAgain) {
    // Moved to another slot, the field reads that one.
    slot(2).value().integer() = 7;
    slot(3).value().smallInteger() = 9;
    TREcppMember<unsigned int> number;
    number.attachToElement(slot(2));
    EXPECT_EQ(7u, number.value());
    TREcppMember<unsigned short> small;
    small.attachToElement(slot(3));
    EXPECT_EQ(9u, small.value());
    number.onValueRemove();
    EXPECT_EQ(7u, number.value());
    // Taking the other's slot detaches the other.
    small.attachToElement(slot(2));
    EXPECT_EQ("Incorrect type expected smallInteger but got integer", errorOf([&] { small.value(); }));
    EXPECT_EQ(nullptr, number.instance());

    // A record copied over this one leaves the slot null: the string read before is gone.
    TREcppMember<COLstring> name;
    name.attachToElement(slot(0));
    name = "LAB";
    TREinstanceComplex fresh;
    fresh.setCountOfMembers(1);
    fresh.setMember(0, eSimple, String, false);
    Root.instance() = fresh;
    EXPECT_EQ(TREvariantTypeEnum::eNull, slot(0).value().baseType());
    EXPECT_EQ("", std::string(name.value().c_str()));

    // Emptied and typed again, the slot holds a string of the same type in new memory.
    name = "LAB";
    EXPECT_EQ("LAB", std::string(name.value().c_str()));
    slot(0).value() = TREvariant();
    slot(0).value().string() = "MICRO";
    EXPECT_EQ("MICRO", std::string(name.value().c_str()));
}

TEST_F(TREcppMemberSimpleTree, AFieldForgetsASlotThatGoes) {
    TREcppMember<COLstring> name;
    name.attachToElement(slot(0));
    name = "LAB";
    Root.clear();
    EXPECT_EQ(nullptr, name.instance());
    expectPrecondition("pInstance != 0", [&] { name.value(); });
}

// The variant keeps an unsigned field's number signed; a member's text is the field's number,
// so what is written and shown reads back as it was saved. An untyped value (an expression's
// result) and the signed kinds keep their sign.
TEST_F(TREcppMemberSimpleTree, AMembersTextIsItsFieldsUnsignedNumber) {
    TREcppMember<unsigned int> pollTime;
    TREcppMember<unsigned short> port;
    pollTime.attachToElement(slot(2));
    port.attachToElement(slot(3));
    const struct {
        unsigned int Integer;
        unsigned short Small;
        const char* IntegerText;
        const char* SmallText;
    } rows[] = {
        {0u, 0, "0", "0"},
        {2147483647u, 32767, "2147483647", "32767"},
        {2147483648u, 32768, "2147483648", "32768"},
        {4294967295u, 65535, "4294967295", "65535"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.IntegerText);
        pollTime = row.Integer;
        port = row.Small;
        EXPECT_EQ(row.IntegerText, std::string(slot(2).text().c_str()));
        EXPECT_EQ(row.SmallText, std::string(slot(3).text().c_str()));
        // Read back through the variant's text form, the field has the same number.
        slot(2).value().fromString(slot(2).text(), TREvariantTypeEnum::eInteger);
        slot(3).value().fromString(slot(3).text(), TREvariantTypeEnum::eSmallInteger);
        EXPECT_EQ(row.Integer, pollTime.value());
        EXPECT_EQ(row.Small, port.value());
    }
    slot(0).value().string() = "LAB";
    EXPECT_EQ("LAB", std::string(slot(0).text().c_str()));

    TREinstanceSimple untyped;
    untyped.value().integer() = -1;
    EXPECT_EQ("-1", std::string(untyped.text().c_str()));
    untyped.value() = TREvariant(static_cast<short>(-2));
    EXPECT_EQ("-2", std::string(untyped.text().c_str()));
}

TEST(TREcppMemberSimple, SignedKindsOfMembersKeepTheirSign) {
    TREtypeSimple tiny{TREvariantTypeEnum::eTinyInteger};
    TREtypeSimple large{TREvariantTypeEnum::eLargeInteger};
    TRErootInstance root;
    root.instance().setCountOfMembers(2);
    root.instance().setMember(0, eSimple, tiny, false);
    root.instance().setMember(1, eSimple, large, false);
    simple(root.instance().member(0)).value().tinyInteger() = -1;
    simple(root.instance().member(1)).value().largeInteger() = -1;
    EXPECT_EQ("-1", std::string(simple(root.instance().member(0)).text().c_str()));
    EXPECT_EQ("-1", std::string(simple(root.instance().member(1)).text().c_str()));
}

TEST(TREcppMemberSimple, DeclaringNamesTheSimpleType) {
    TREcppMember<COLstring> name;
    TREcppMember<unsigned short> port;
    EXPECT_EQ(&TREtypeSimple::getType(TREvariantTypeEnum::eString), &name.type());
    EXPECT_STREQ("smallInteger", port.type().name());
    TestRecordType record("Client");
    name.registerMember("Name", &record, true, false);
    port.registerMember("Port", &record, false, false);
    ASSERT_EQ(2, record.countOfMember());
    EXPECT_STREQ("string", record.member(0).memberTypeName().c_str());
    EXPECT_TRUE(record.member(0).isIdentity());
    EXPECT_STREQ("smallInteger", record.member(1).memberTypeName().c_str());
    EXPECT_EQ(1u, record.member(1).maxOccurs());
}

} // namespace
