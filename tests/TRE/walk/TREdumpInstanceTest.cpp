// TREdumpInstanceTest.cpp - the readable text dump of instance trees.
#include "TREdumpInstance.h"
#include "COLostream.h"
#include "COLtestSupport.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TREtestSupport.h"
#include "TREtypeSimple.h"

#include <string>

namespace {

using E = TREvariantTypeEnum;

// The cast is unchecked, so the caller must pass a member whose type is complex, such as Server or
// an element of Routes.
TREinstanceComplex& record(TREinstance& instance) { return static_cast<TREinstanceComplex&>(instance); }

void setText(TREinstance& member, const char* text) {
    // beforeWrite() comes ahead of the assignment, so the member is told of the change before its
    // value is touched. The cast that follows is unchecked and needs a simple member.
    member.beforeWrite();
    static_cast<TREinstanceSimple&>(member).value().string() = text;
}

// Streams into a local COLstring and returns a std::string copy, because the buffer ends with this
// call.
std::string dumped(const TREinstance& instance) {
    COLstring text;
    COLostream stream(text);
    stream << instance;
    return text.c_str();
}

/// A value that claims a class no node has.
class StrangeInstance : public TREinstanceSimple {
public:
    EClassType classType() const override { return static_cast<EClassType>(1); }
};

// "Client" with the string members Name and Port, written "a" and "1".
class TREdumpInstanceTree : public TREfreshRegistry {
protected:
    // The types get their members before Top takes Client as its type, so member(0) is Name and
    // member(1) is Port. Address stays out of Client here; the tests that need it add it
    // themselves.
    TREdumpInstanceTree() {
        Client.addMember("Name", 1, 1, String, false, false);
        Client.addMember("Port", 1, 1, String, false, false);
        Address.addMember("Host", 1, 1, String, false, false);
        Top.setType(Client);
        setText(Top.member(0), "a");
        setText(Top.member(1), "1");
    }

    TREtype& String = TREtypeSimple::getType(E::eString);
    TREtypeComplex& Client = TREtypeComplex::getType("Client", nullptr, nullptr);
    TREtypeComplex& Address = TREtypeComplex::getType("Address", nullptr, nullptr);
    TRErootInstance Root;
    // Refers into Root, so it has to be declared after it.
    TREinstanceComplex& Top = Root.instance();
};

TEST_F(TREdumpInstanceTree, ARecordOfValuesIsOneLine) {
    // With nothing but simple members the record closes itself, each value becoming an attribute
    // in member order.
    EXPECT_EQ("<Client Name=\"a\" Port=\"1\"/>\n", dumped(Top));
    Top.setObjectId(4);
    // The object id follows the members and, unlike them, has no quotes.
    EXPECT_EQ("<Client Name=\"a\" Port=\"1\" TRE:ObjectId=4/>\n", dumped(Top));
    // Nothing is escaped.
    setText(Top.member(0), "<\"&");
    EXPECT_EQ("<Client Name=\"<\"&\" Port=\"1\" TRE:ObjectId=4/>\n", dumped(Top));
}

TEST_F(TREdumpInstanceTree, NestedRecordsAndVectorElementsAreIndentedUnderTheMemberName) {
    Client.addMember("Server", 1, 1, Address, false, false);
    // The maximum of 0xFFFFFFFF makes the member a vector, which is why the casts below to
    // TREinstanceVector hold; Server, with a maximum of 1, is a plain record.
    Client.addMember("Routes", 0, 0xFFFFFFFF, Address, false, false);
    Client.addMember("Codes", 0, 0xFFFFFFFF, String, false, false);
    setText(record(Top.member(COLstring("Server"))).member(0), "lab");
    // Server forces the open form with a closing tag. Routes and Codes are still empty and add no
    // line.
    EXPECT_EQ("<Client Name=\"a\" Port=\"1\">\n"
              "   <Server Host=\"lab\"/>\n"
              "</Client>\n",
              dumped(Top));

    TREinstanceVector& routes = static_cast<TREinstanceVector&>(Top.member(COLstring("Routes")));
    setText(record(routes.push_back()).member(0), "x");
    setText(record(routes.push_back()).member(0), "y");
    TREinstanceVector& codes = static_cast<TREinstanceVector&>(Top.member(COLstring("Codes")));
    setText(codes.push_back(), "LAB");
    // Elements carry the vector's member name, Routes, and not their type's name, Address. A
    // simple element puts its value between tags instead of in an attribute.
    EXPECT_EQ("<Client Name=\"a\" Port=\"1\">\n"
              "   <Server Host=\"lab\"/>\n"
              "   <Routes Host=\"x\"/>\n"
              "   <Routes Host=\"y\"/>\n"
              "   <Codes>LAB</Codes>\n"
              "</Client>\n",
              dumped(Top));

    // Deeper levels add three blanks each, after the indent the caller gives.
    TREinstanceComplex& deep = record(routes[0]);
    COLstring text;
    COLostream stream(text);
    TREdumpInstance(stream, Top, "Item", "  ");
    // rfind with position 0 tests for a prefix. The given name Item replaces Client, and Server is
    // indented by 2 + 3 = 5 blanks.
    EXPECT_EQ(0, std::string(text.c_str()).rfind("  <Item Name=\"a\" Port=\"1\">\n     <Server", 0))
        << text.c_str();
    EXPECT_EQ("<Address Host=\"x\"/>\n", dumped(deep));
}

TEST_F(TREdumpInstanceTree, AnEmptyVectorLeavesNoTraceButOpensTheElement) {
    Client.addMember("Routes", 0, 0xFFFFFFFF, Address, false, false);
    Top.ensureChildren();
    // The empty vector has no line of its own, yet its presence is enough to replace "/>" by an
    // opening and a closing tag.
    EXPECT_EQ("<Client Name=\"a\" Port=\"1\">\n</Client>\n", dumped(Top));
    EXPECT_EQ("", dumped(Top.member(2)));
}

TEST_F(TREdumpInstanceTree, ADerivedTypeIsNamedAsPolyMorphicType) {
    TREtypeComplex& special = TREtypeComplex::getType("Special", nullptr, nullptr);
    // Special adds no members itself; Name and Port come from the base type, so member(0) below is
    // Name.
    special.setBaseType(Client);
    TRErootInstance other;
    other.instance().setType(special);
    setText(other.instance().member(0), "b");
    other.instance().setObjectId(7);
    EXPECT_EQ("<Special Name=\"b\" Port=\"\" TRE:ObjectId=7 TRE:PolyMorphicType=Special/>\n",
              dumped(other.instance()));
}

TEST(TREdumpInstance, AValueAtTheTopIsNamedByItsKind) {
    TREinstanceSimple value;
    value.value().integer() = 5;
    EXPECT_EQ("<integer>5</integer>\n", dumped(value));
    // The variant held an integer, so it is emptied before it is used as a string.
    value.value() = TREvariant();
    value.value().string() = "a<\"b";
    EXPECT_EQ("<string>a<\"b</string>\n", dumped(value));
    EXPECT_EQ("<null></null>\n", dumped(TREinstanceSimple()));

    COLstring text;
    COLostream stream(text);
    stream.setNewLine("\r\n");
    // The given name replaces the kind "string", and the line end is the one set on the stream,
    // not a fixed LF.
    TREdumpInstance(stream, value, "Code", " ");
    EXPECT_STREQ(" <Code>a<\"b</Code>\r\n", text.c_str());
}

TEST(TREdumpInstance, AnUnknownClassFails) {
    StrangeInstance strange;
    // The class type 1 gets past the other cases to the check for eSimple, whose condition is the
    // expected error text.
    expectPrecondition("Instance.classType() == eSimple", [&] { dumped(strange); });
}

} // namespace
