// TREtypeComplexMemberTest.cpp - the meta-records: member, function and parameter descriptions.
#include "TREtypeComplexMember.h"
#include "COLtestSupport.h"
#include "TREinstanceComplex.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREsampleRecords.h"
#include "TREtestSupport.h"
#include "TREtypeComplex.h"
#include "TREtypeComplexFunction.h"
#include "TREtypeComplexParameter.h"
#include "TREtypeSimple.h"

#include <string>
#include <vector>

namespace {

using TREmetaRecords = TREfreshRegistry;

// Copies into a std::string so that expectations compare the characters and print them on failure.
std::string text(const COLstring& value) { return value.c_str(); }

// One expected member; the position of a row in its list is the member index.
struct ExpectedMember {
    const char* Name;
    const char* Type;
    uint32_t MinOccurs;
    uint32_t MaxOccurs;
    bool Identity;
};

// Compares a type's members with the rows one by one and checks the identity list on the way.
// identity(k) has to give the member index of the k-th identity member: for "ComplexTypeMember"
// only "Name" is one, so identity(0) is 0 and the count is 1.
void expectMembers(const char* typeName, const std::vector<ExpectedMember>& expected) {
    SCOPED_TRACE(typeName);
    TREtypeComplex& type = static_cast<TREtypeComplex&>(TREtype::getType(typeName));
    // Stops on a different size, because the loop indexes the rows with the type's own member
    // count.
    ASSERT_EQ(expected.size(), type.countOfMember());
    uint16_t identities = 0;
    for (uint16_t i = 0; i < type.countOfMember(); ++i) {
        const TREtypeComplexMember& member = type.member(i);
        EXPECT_EQ(expected[i].Name, text(member.name()));
        EXPECT_EQ(expected[i].Type, text(member.memberTypeName()));
        EXPECT_EQ(expected[i].MinOccurs, member.minOccurs());
        EXPECT_EQ(expected[i].MaxOccurs, member.maxOccurs());
        EXPECT_EQ(expected[i].Identity, member.isIdentity());
        EXPECT_FALSE(member.isGlobal());
        if (expected[i].Identity) {
            // Reading past the end of the identity list is a precondition failure, so the bound is
            // tested first.
            ASSERT_LT(identities, type.countOfIdentity());
            EXPECT_EQ(i, type.identity(identities++));
        }
    }
    // Catches identities in the type that no row expects.
    EXPECT_EQ(identities, type.countOfIdentity());
}

TEST_F(TREmetaRecords, TheThreeMetaTypesAndTheirMembers) {
    // The largest uint32_t value, used as the upper limit of a repeating member.
    const uint32_t many = 4294967295u;
    expectMembers("ComplexTypeMember", {{"Name", "string", 1, 1, true},
                                        {"MinOccurs", "integer", 1, 1, false},
                                        {"MaxOccurs", "integer", 1, 1, false},
                                        {"Type", "string", 1, 1, false},
                                        {"Identity", "boolean", 1, 1, false},
                                        {"Global", "boolean", 1, 1, false}});
    expectMembers("TypeComplexFunction",
                  {{"Name", "string", 1, 1, false}, {"Parameter", "TypeComplexParameter", 0, many, false}});
    expectMembers("TypeComplexParameter", {{"Name", "string", 1, 1, false}, {"Type", "string", 1, 1, false}});
    EXPECT_STREQ("ComplexTypeMember", TREtypeComplexMember::typeName());
    EXPECT_STREQ("TypeComplexFunction", TREtypeComplexFunction::typeName());
    EXPECT_STREQ("TypeComplexParameter", TREtypeComplexParameter::typeName());
}

TEST_F(TREmetaRecords, DeclaredMembersDescribeTheirFields) {
    TREsampleClient::sInitializeType();
    TREtypeComplex& client = TREsampleClient::type();
    // Looked up by name, so the test does not depend on the order in which the sample class
    // declares its members.
    const TREtypeComplexMember& name = client.member(client.memberIndex("Name"));
    EXPECT_EQ("string", text(name.memberTypeName()));
    EXPECT_EQ(1u, name.minOccurs());
    EXPECT_EQ(1u, name.maxOccurs());
    const TREtypeComplexMember& routes = client.member(client.memberIndex("Routes"));
    EXPECT_EQ("SampleRoute", text(routes.memberTypeName()));
    EXPECT_EQ(0u, routes.minOccurs());
    EXPECT_EQ(4294967295u, routes.maxOccurs());
    EXPECT_EQ("smallInteger", text(client.member(client.memberIndex("Port")).memberTypeName()));
}

TEST_F(TREmetaRecords, TheResolvedTypeIsKept) {
    TREtypeComplex& type = TREtypeComplex::getType("Counter", nullptr, nullptr);
    TREtype& integer = TREtypeSimple::getType(TREvariantTypeEnum::eInteger);
    type.addMember("Count", 1, 1, integer, false, false);
    type.addMember("Label", 1, 1, TREtypeSimple::getType(TREvariantTypeEnum::eString), false, false);

    TREtypeComplexMember& count = type.member(0);
    // This call resolves the type name and keeps the result. The name set afterwards is therefore
    // not looked up, and the member goes on answering with the integer type.
    EXPECT_EQ(&integer, &count.type());
    count.setMemberTypeName("string");
    EXPECT_EQ(&integer, &count.type());

    TREtypeComplexMember& label = type.member(1);
    // type() has not been called on this member yet, so nothing is kept and the changed name takes
    // effect. The empty name is looked up like another and reported as not registered.
    label.setMemberTypeName("");
    uint32_t code = 0;
    EXPECT_EQ("The following type is not registered: ", errorOf([&] { label.type(); }, &code));
    EXPECT_EQ(0x80000500u, code);
    // Nothing was kept: a later call looks again.
    label.setMemberTypeName("integer");
    EXPECT_EQ(&integer, &label.type());

    // Without an instance there is no record to read the type name from, so the call fails its
    // precondition.
    TREtypeComplexMember unbound;
    expectPrecondition("pInstance != 0", [&] { unbound.type(); });
}

TEST_F(TREmetaRecords, ASecondDeclarationAddsNothing) {
    TREtypeComplexMember::sInitializeType();
    TREtypeComplexFunction::sInitializeType();
    TREtypeComplexParameter::sInitializeType();
    // The same counts as in the member tables above; a repeated declaration that added its members
    // again would double them.
    EXPECT_EQ(6, static_cast<TREtypeComplex&>(TREtype::getType("ComplexTypeMember")).countOfMember());
    EXPECT_EQ(2, TREtypeComplexFunction::type().countOfMember());
    EXPECT_EQ(2, TREtypeComplexParameter::type().countOfMember());
}

TEST_F(TREmetaRecords, BindingAMemberDescriptionMakesSixVersionLockedSlots) {
    TREtypeComplexMember description;
    expectPrecondition("__pInstance != 0", [&] { description._initializeMembers(nullptr, nullptr, 0); });

    TRErootInstance root;
    TREinstanceComplex& record = root.instance();
    // The result is the number of slots made in the record, one for each member of
    // "ComplexTypeMember".
    EXPECT_EQ(6, description.initializeMembers(&record, nullptr));
    // In the order of those members: Name, MinOccurs, MaxOccurs, Type, Identity, Global.
    const char* const types[] = {"string", "integer", "integer", "string", "boolean", "boolean"};
    for (uint16_t i = 0; i < 6; ++i) {
        TREinstance& slot = record.member(i);
        EXPECT_EQ(eSimple, slot.classType());
        EXPECT_STREQ(types[i], slot.getType().name());
        EXPECT_TRUE(slot.isVersionLocked());
    }
    // The last two arguments are the identity and global flags, so isGlobal() has to be true
    // below.
    description.set("Port", 1, 1, "smallInteger", false, true);
    EXPECT_EQ("Port", text(description.name()));
    EXPECT_TRUE(description.isGlobal());
    // Requesting the simple type registers it if that has not happened yet. It has to come before
    // description.type(), which only looks the name up and would fail for an unregistered one.
    TREtype& smallInteger = TREtypeSimple::getType(TREvariantTypeEnum::eSmallInteger);
    EXPECT_EQ(&smallInteger, &description.type());
}

TEST_F(TREmetaRecords, FunctionsAndTheirParameters) {
    TREtypeComplex& type = TREtypeComplex::getType("Service", nullptr, nullptr);
    // The reference leads to the function held by the type, so what is added through it appears in
    // type.method(0) below.
    TREtypeComplexFunction& start = type.addMethod("start");
    start.parameter().value().push_back();
    // Taken after push_back(), since the element does not exist before it.
    TREtypeComplexParameter& parameter = start.parameter()[0];
    parameter.setName("Timeout");
    parameter.setParameterType("integer");
    EXPECT_EQ("start", text(type.method(0).name()));
    EXPECT_EQ("Timeout", text(type.method(0).parameter()[0].name()));
    EXPECT_EQ("integer", text(type.method(0).parameter()[0].parameterType()));
}

} // namespace
