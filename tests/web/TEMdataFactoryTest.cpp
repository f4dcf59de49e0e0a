// TEMdataFactoryTest.cpp - the data-source registry and the file data sources "file" and "filew".
#include "TEMdataFactory.h"

#include "TEMdataFactoryRegistrar.h"
#include "TEMfileDataFactory.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"
#include "TREtypeSimple.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>
#include <string>

namespace {

/// Counts its live objects; answers as it was told, and records the page it was given.
class CountingFactory : public TEMdataFactory {
public:
    // These are static because the registry makes the factories itself through createCounting(),
    // so a test has no object of its own to set up or ask.
    static int Live;
    static bool Answer;
    static TEMpageHandler* LastPage;

    CountingFactory() { ++Live; }
    ~CountingFactory() override { --Live; }
    bool createData(const COLstring& id, const COLstring&, TEMpageHandler* page,
                    TREinstanceComplex&) override {
        // Recorded before the throw, so the page is known even for a failing call.
        LastPage = page;
        if (std::string(id.c_str()) == "throw") {
            // The code 7 differs from the 0x80000100 that errorOf() expects, so the test notices
            // if the original error comes through unwrapped.
            throw COLerror("broken source", 7);
        }
        return Answer;
    }
    // Only "unknown" is refused here. The id "throw" passes, so that its failure comes from
    // createData() and is reported differently.
    bool canCreate(const COLstring& id, const COLstring&) override {
        return std::string(id.c_str()) != "unknown";
    }
};
// A constant initial value is in place before any constructor runs at start-up, so factories made
// by the static registrar below are counted correctly.
int CountingFactory::Live = 0;
bool CountingFactory::Answer = true;
TEMpageHandler* CountingFactory::LastPage = nullptr;

// The registry owns the returned object and deletes it on replacement or release, as the Live
// counts in the tests show.
TEMdataFactory* createCounting() { return new CountingFactory; }

// Registered before main, as the configuration pages register "kova".
const TEMdataFactoryRegistrar StaticRegistrar("counting", &createCounting);

/// The text of the error that the call throws; fails the test when it throws none.
template <class Call>
std::string errorOf(Call call) {
    // Only COLerror is caught; any other exception passes through and fails the test by itself.
    try {
        call();
    } catch (const COLerror& error) {
        EXPECT_EQ(0x80000100u, error.Code());
        return error.Description();
    }
    // ADD_FAILURE does not stop the test, so an empty text is returned and the caller's comparison
    // fails as well.
    ADD_FAILURE() << "no error";
    return "";
}

std::string text(TREinstanceComplex& record, const char* name) {
    // The cast is unchecked, so the name must belong to a simple member of the record.
    return static_cast<TREinstanceSimple&>(record.member(COLstring(name))).value().toString().c_str();
}

class TEMdataFactoryTest : public ::testing::Test {
protected:
    /// A record type of the test's own, with one declared member "Name".
    static void declare(const char* typeName) {
        TREtypeComplex& type = TREtypeComplex::getType(typeName, nullptr, nullptr);
        // memberIndex() answers 0xFFFF for a name the type lacks. Types are shared by name and
        // outlive a test, so without this check a second declare() would add "Name" again.
        if (type.memberIndex("Name") == 0xFFFF) {
            type.addMember("Name", 1, 1, TREtypeSimple::getType(TREvariantTypeEnum::eString), false, false);
        }
    }
    // An empty directory stands for the test's temporary one. The data goes into the fixture's
    // Root, so a test that loads more than once and needs an empty record brings its own root.
    bool create(const char* protocol, const char* id, const std::string& directory = "") {
        return TEMdataFactory::create(protocol, id, (directory.empty() ? Temp.path() : directory).c_str(),
                                      nullptr, Root.instance());
    }

    TestTempDir Temp;
    TRErootInstance Root;
};

TEST_F(TEMdataFactoryTest, TheRegistryFindsFactoriesByExactProtocol) {
    EXPECT_NE(nullptr, TEMdataFactory::find("counting"));
    EXPECT_NE(nullptr, TEMdataFactory::find("file"));
    EXPECT_NE(nullptr, TEMdataFactory::find("filew"));
    EXPECT_NE(TEMdataFactory::find("file"), TEMdataFactory::find("filew"));
    // The case of the protocol counts.
    EXPECT_EQ(nullptr, TEMdataFactory::find("File"));
    EXPECT_EQ(nullptr, TEMdataFactory::find("nosuch"));
}

TEST_F(TEMdataFactoryTest, CreateHandsOverToTheFactoryAndWrapsItsErrors) {
    int page = 0;
    // No page is needed: CountingFactory only stores the pointer, and the test only compares it.
    TEMpageHandler* handler = reinterpret_cast<TEMpageHandler*>(&page);
    CountingFactory::Answer = true;
    EXPECT_TRUE(TEMdataFactory::create("counting", "any", Temp.path().c_str(), handler, Root.instance()));
    EXPECT_EQ(handler, CountingFactory::LastPage);
    CountingFactory::Answer = false;
    // A false from the factory is passed on as the result and does not become an error.
    EXPECT_FALSE(create("counting", "any"));
    // Answer is shared by the tests that follow, so it is put back.
    CountingFactory::Answer = true;

    // The three errors come from three stages: no factory is registered, canCreate() refuses the
    // id, or createData() throws. In the last case the thrown description is appended to the
    // registry's own text.
    EXPECT_EQ("TEM page item error: No factory specified to handle protocol nosuch.",
              errorOf([&] { create("nosuch", "data.xml"); }));
    EXPECT_EQ(
        "TEM page item error: The factory specified to handle protocol counting does not know how to create "
        "a TEMdata object for id: unknown",
        errorOf([&] { create("counting", "unknown"); }));
    EXPECT_EQ("TEM page item error: Unable to load data throw using protocol counting. broken source",
              errorOf([&] { create("counting", "throw"); }));
}

TEST_F(TEMdataFactoryTest, ASecondRegistrationDeletesTheFirstFactoryAndKeepsItsOwn) {
    // Other registrations, such as "counting", may have live objects already, so the test compares
    // against this count and not against zero.
    const int before = CountingFactory::Live;
    TEMdataFactory::registerFactory("twice", &createCounting);
    TEMdataFactory* first = TEMdataFactory::find("twice");
    EXPECT_EQ(before + 1, CountingFactory::Live);
    TEMdataFactory::registerFactory("twice", &createCounting);
    // Still one more than before, not two: the new object was made and the old one deleted.
    EXPECT_EQ(before + 1, CountingFactory::Live);
    EXPECT_NE(nullptr, TEMdataFactory::find("twice"));
    // The first object is gone; a new one stands in its place (it may reuse the address).
    (void)first;
}

TEST_F(TEMdataFactoryTest, ReleaseDeletesEveryFactory) {
    TEMdataFactory::registerFactory("released", &createCounting);
    // This empties the registry for the whole process, and the static registrars do not run again.
    // Without the registrations at the end, later tests would find no protocol.
    TEMdataFactory::release();
    EXPECT_EQ(0, CountingFactory::Live);
    EXPECT_EQ(nullptr, TEMdataFactory::find("file"));
    EXPECT_EQ(nullptr, TEMdataFactory::find("released"));
    EXPECT_EQ("TEM page item error: No factory specified to handle protocol file.",
              errorOf([&] { create("file", "data.xml"); }));
    // Registration works as at start; put back what the static registrars gave.
    TEMdataFactory::registerFactory("file", &TEMfileDataFactory::createFile);
    TEMdataFactory::registerFactory("filew", &TEMfileDataFactory::createFilew);
    TEMdataFactory::registerFactory("counting", &createCounting);
    // Only "counting" uses this class again; "released" is not registered anew.
    EXPECT_EQ(1, CountingFactory::Live);
    EXPECT_NE(nullptr, TEMdataFactory::find("file"));
}

TEST_F(TEMdataFactoryTest, AnIdNamingNoFileCannotBeCreated) {
    for (const char* protocol : {"file", "filew"}) {
        EXPECT_EQ(std::string("TEM page item error: The factory specified to handle protocol ") + protocol +
                      " does not know how to create a TEMdata object for id: missing.xml",
                  errorOf([&] { create(protocol, "missing.xml"); }));
        // Calling the factory directly goes round the canCreate() check in create(). A missing
        // file then gives false and no error.
        EXPECT_FALSE(TEMdataFactory::find(protocol)->createData("missing.xml", Temp.path().c_str(), nullptr,
                                                                Root.instance()));
    }
}

TEST_F(TEMdataFactoryTest, FileFillsTheRecordTypeThatTheRootNamesAndSkipsUndeclaredNames) {
    declare("TEMtestPatient");
    Temp.makeDir("data");
    Temp.writeFile("data/patient.xml", "<TEMtestPatient Name=\"Ann\" Ward=\"3\"/>");
    // Both kinds of slash must lead to the same file. Each pass has a fresh root, so the second
    // cannot succeed on what the first one loaded.
    for (const char* id : {"data/patient.xml", "data\\patient.xml"}) {
        TRErootInstance root;
        ASSERT_TRUE(TEMdataFactory::create("file", id, Temp.path().c_str(), nullptr, root.instance())) << id;
        EXPECT_STREQ("TEMtestPatient", root.instance().type().name());
        EXPECT_EQ("Ann", text(root.instance(), "Name"));
        EXPECT_FALSE(root.instance().hasMember("Ward"));
    }
    // The undeclared attribute must be missing from the shared type too, not just from this
    // record.
    EXPECT_EQ(0xFFFF, TREtypeComplex::getType("TEMtestPatient", nullptr, nullptr).memberIndex("Ward"));
}

TEST_F(TEMdataFactoryTest, FilewKeepsUndeclaredNamesAsMembersOfTheType) {
    declare("TEMtestBed");
    Temp.writeFile("bed.xml", "<TEMtestBed Name=\"B1\" Floor=\"2\"/>");
    ASSERT_TRUE(create("filew", "bed.xml"));
    EXPECT_EQ("B1", text(Root.instance(), "Name"));
    // An ASSERT, because text() below needs the member to exist.
    ASSERT_TRUE(Root.instance().hasMember("Floor"));
    EXPECT_EQ("2", text(Root.instance(), "Floor"));
}

TEST_F(TEMdataFactoryTest, AMalformedFileNestsTheReadersDescriptionUnderFileAndIsFalseUnderFilew) {
    const std::string path = Temp.writeFile("bad.xml", "<TEMtestPatient Name=\"Ann\">\n<");
    const std::string description = errorOf([&] { create("file", "bad.xml"); });
    const std::string prefix = "TEM page item error: Unable to load data bad.xml using protocol file. "
                               "TEM page item error: File data factory unable to load data " +
                               path + ". Error message:xml error on line 2 column ";
    // The comparison stops after "column ", so neither the column number nor the reader's own
    // wording is fixed by this test.
    EXPECT_EQ(prefix, description.substr(0, prefix.size()));

    TRErootInstance root;
    // The same file under "filew" must return false. A thrown error would not be caught here and
    // would fail the test.
    EXPECT_FALSE(TEMdataFactory::create("filew", "bad.xml", Temp.path().c_str(), nullptr, root.instance()));
}

} // namespace
