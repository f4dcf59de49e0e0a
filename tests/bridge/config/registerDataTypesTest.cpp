// Tests of the registration of the service's record types.
#include "registerDataTypes.h"
#include "AckEngineNoQsd.h"
#include "KOVAheaderData.h"
#include "Server.h"
#include "TREXMLsink.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"
#include "TREtypeComplexMember.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fills the type registry through registerDataTypes and checks what it then holds: the order of
// the types, their create functions, base types and members, and that a repeated call changes
// nothing. The registry is one shared instance, so the fixture shuts it down before and after each
// test, and each test registers the types itself. The last test uses the registered types for
// real, reading XML into an instance and attaching a Server to it.
std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

// Compared as a whole list, so a new type has to be entered here at its place in the registration.
// AckEngine comes ahead of the two engines that have it as their base.
const std::vector<std::string> TableOrder = {"AckEngine",
                                             "AckEngineQsd",
                                             "AckEngineNoQsd",
                                             "acknowledgement",
                                             "KOVAargumentInfo",
                                             "Client",
                                             "ClientList",
                                             "Configuration",
                                             "ErrorMailerConfiguration",
                                             "fileDescriptor",
                                             "KOVAheaderData",
                                             "KOVAlinkInfo",
                                             "KOVAmsConfiguration",
                                             "KOVApairCollectionData",
                                             "KOVApairData",
                                             "passwordFile",
                                             "ReceiverConfiguration",
                                             "ReceiverRoute",
                                             "SenderConfiguration",
                                             "SenderRoute",
                                             "Server",
                                             "ServerList"};

class registerDataTypesTest : public testing::Test {
protected:
    // Shutting down here as well covers types that other tests of the same program left
    // registered.
    registerDataTypesTest() { TREnamespace::shutdown(); }
    ~registerDataTypesTest() override { TREnamespace::shutdown(); }

    // The cast is unchecked, so the name must be that of a registered complex type; call this only
    // after registerDataTypes.
    static TREtypeComplex& type(const std::string& name) {
        return static_cast<TREtypeComplex&>(TREnamespace::instance().getType(name.c_str()));
    }
    /// The members' names and declared types, in order.
    static std::vector<std::string> members(const std::string& name) {
        std::vector<std::string> list;
        TREtypeComplex& complex = type(name);
        for (uint16_t index = 0; index < complex.countOfMember(); ++index) {
            const TREtypeComplexMember& member = complex.member(index);
            // Gives one string for each member, such as "Argument:KOVAargumentInfo:0-4294967295"
            // for a repeated record or "Name:string:1-1" for a single text, so a mismatch in name,
            // type, bounds or order shows in one comparison.
            list.push_back(str(member.name()) + ":" + str(member.memberTypeName()) + ":" +
                           std::to_string(member.minOccurs()) + "-" + std::to_string(member.maxOccurs()));
        }
        return list;
    }
};

TEST_F(registerDataTypesTest, TheTypesAreRegisteredInTheTablesOrder) {
    registerDataTypes();
    std::vector<std::string> registered;
    TREnamespace& types = TREnamespace::instance();
    // Walks the registry in index order and keeps only the names listed in TableOrder. Other
    // registered types are thus ignored, while a listed type registered twice would appear twice
    // and fail the comparison.
    for (uint32_t index = 0; index < types.countOfComplexType(); ++index) {
        const std::string name = types.complexType(index).name();
        for (const std::string& listed : TableOrder) {
            if (name == listed) {
                registered.push_back(name);
            }
        }
    }
    EXPECT_EQ(TableOrder, registered);
    for (const std::string& name : TableOrder) {
        SCOPED_TRACE(name);
        TREtypeComplex& complex = type(name);
        EXPECT_GT(complex.countOfMember(), 0u);
        // Each type's create function makes an object of its own class.
        std::unique_ptr<TREcppClass> object(complex.createCppClass());
        // Stops the test here on null, because the object is used just below.
        ASSERT_NE(nullptr, object);
        TRErootInstance root;
        object->initialize(root.instance());
        // Compares addresses: the empty root must have taken on the very type object in the
        // registry, which a create function for another class would not give.
        EXPECT_EQ(&complex, &root.instance().type());
        // Both sides are booleans: the two derived engines must have a base type, and the other
        // types must have none.
        EXPECT_EQ(name == "AckEngineQsd" || name == "AckEngineNoQsd", complex.hasBaseType());
    }
    EXPECT_EQ("AckEngine", std::string(type("AckEngineQsd").baseType().name()));
    EXPECT_EQ("AckEngine", std::string(type("AckEngineNoQsd").baseType().name()));
}

TEST_F(registerDataTypesTest, TheViewModelRecordsDeclareTheirMembersInOrder) {
    registerDataTypes();
    // The map sorts its keys, so only the order of members within a type is checked here; the
    // order of the types is checked against TableOrder.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"KOVAargumentInfo", {"Name:string:1-1", "Value:string:1-1", "Type:string:1-1"}},
        {"KOVAlinkInfo",
         {"Name:string:1-1", "Address:string:1-1", "Argument:KOVAargumentInfo:0-4294967295",
          "MailTo:boolean:1-1"}},
        {"KOVApairCollectionData", {"Pairs:KOVApairData:0-4294967295"}},
        {"KOVApairData", {"Name:string:1-1", "Value:string:1-1"}},
        {"KOVAheaderData",
         {"Titles:string:0-4294967295", "Links:string:0-4294967295", "LogOutAddress:string:1-1",
          "LoginRequired:boolean:1-1", "IsUserMode:boolean:1-1"}},
    };
    for (const auto& type : expected) {
        EXPECT_EQ(type.second, members(type.first)) << type.first;
    }
}

TEST_F(registerDataTypesTest, ASecondCallAddsNothing) {
    registerDataTypes();
    // Keeps the member lists from after the first call, since a second call that appended members
    // to existing types would leave the count of types unchanged.
    std::map<std::string, std::vector<std::string>> first;
    for (const std::string& name : TableOrder) {
        first[name] = members(name);
    }
    const uint32_t count = TREnamespace::instance().countOfComplexType();
    registerDataTypes();
    EXPECT_EQ(count, TREnamespace::instance().countOfComplexType());
    for (const std::string& name : TableOrder) {
        EXPECT_EQ(first[name], members(name)) << name;
    }
    // The engines' own members follow the base's once.
    EXPECT_EQ(type("AckEngine").countOfMember(), type("AckEngineNoQsd").countOfMember());
    // Only the inherited part of AckEngineQsd is compared, so members of its own do not count. For
    // AckEngineNoQsd the total equals the base's, which means that it adds none.
    EXPECT_EQ(type("AckEngine").countOfMember(), type("AckEngineQsd").countOfBaseMember());
}

TEST_F(registerDataTypesTest, AServerReadFromXmlGetsAnEngineOfTheNamedType) {
    registerDataTypes();
    const std::string xml =
        "<Server Name=\"Ward\" Port=\"2575\">"
        "<AckGeneration TRE:PolymorphicType=\"AckEngineNoQsd\" SendAckOnGenerateAckError=\"true\"/>"
        "</Server>";
    TRErootInstance root;
    {
        // The reader lives in its own block, so it is finished and destroyed before the server is
        // attached to the root it filled.
        TREXMLsink reader(root.instance(), false, nullptr);
        reader.write(xml.data(), static_cast<uint32_t>(xml.size()));
        reader.flush();
    }
    Server server;
    // Here the root already holds data, so the server takes its values from the XML, unlike the
    // empty root that the create functions are tried with.
    server.initialize(root.instance());
    EXPECT_EQ("Ward", str(server.name()));
    // ackGeneration is examined by its run-time class: a pointer cast gives null for any other
    // engine, so the assertion below fails cleanly before engine is used.
    auto* engine = dynamic_cast<AckEngineNoQsd*>(&server.ackGeneration());
    ASSERT_NE(nullptr, engine);
    // Shows that the attribute reached the engine's own instance, in addition to the right class
    // having been chosen.
    EXPECT_TRUE(engine->sendAckOnGenerateAckError());
    EXPECT_EQ("AckEngine", std::string(AckEngineNoQsd::type().baseType().name()));
}

} // namespace
