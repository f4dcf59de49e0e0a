// TREXMLsinkTest.cpp - reading the XML form of instance trees back, and what the reader refuses.
#include "TREXMLsink.h"
#include "COLtestSupport.h"
#include "TREXMLsource.h"
#include "TREXMLtestSupport.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"
#include "TREtypeSimple.h"
#include "TestTempDir.h"
#include "XMLexpatParser.h"

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using E = TREvariantTypeEnum;

/// Feeds the text cut at the given offsets, then flushes.
void read(TREinstanceComplex& instance, const std::string& xml, bool extendType = false,
          const char* fileName = nullptr, const std::vector<size_t>& cuts = {}) {
    TREXMLsink reader(instance, extendType, fileName);
    size_t start = 0;
    // Offsets must ascend and stay within the text, because a piece's length is the difference
    // from the previous cut and a smaller offset would wrap to a huge unsigned length. With {3} on
    // ten bytes the sink gets 3 bytes and then 7; a cut at 0 or at the very end produces a write
    // of length zero.
    for (size_t cut : cuts) {
        reader.write(xml.data() + start, static_cast<uint32_t>(cut - start));
        start = cut;
    }
    // With no cuts this is the whole text in one write.
    reader.write(xml.data() + start, static_cast<uint32_t>(xml.size() - start));
    // Ending with a flush makes a text that breaks off, such as "<Config>\n<", raise its error
    // inside this call instead of passing unnoticed.
    reader.flush();
}

/// The error that reading the text throws; fails the test when it throws none.
COLerror readError(TREinstanceComplex& instance, const std::string& xml, bool extendType = false,
                   const char* fileName = nullptr) {
    // Catches COLerror alone, so an exception of another kind still reaches the test framework.
    // The instance keeps whatever was read before the throw, which lets a caller inspect it
    // afterwards.
    try {
        read(instance, xml, extendType, fileName);
    } catch (const COLerror& error) {
        return error;
    }
    // ADD_FAILURE marks the test failed without leaving the function, so the caller still gets an
    // error object and its later checks can run.
    ADD_FAILURE() << "no error for " << xml;
    return COLerror("", 0);
}

/// Types shaped like the service's configuration.
struct Types {
    // These are references into the type registry, bound in declaration order before the
    // constructor body runs, so a record type is registered before a member refers to it. An
    // object of this struct belongs to the registry state in which it was built and has to be
    // built again once that registry is replaced.
    TREtype& String = TREtypeSimple::getType(E::eString);
    TREtype& Integer = TREtypeSimple::getType(E::eInteger);
    TREtype& Boolean = TREtypeSimple::getType(E::eBoolean);
    TREtype& Small = TREtypeSimple::getType(E::eSmallInteger);
    // A member of this type takes the type of its value from TRE:VariantType in the text. Without
    // that attribute the text "abc" is dropped and the value stays null.
    TREtype& Untyped = TREtypeSimple::getType(E::eNull);
    TREtypeComplex& Route = declare("Route");
    TREtypeComplex& FastRoute = declare("FastRoute");
    TREtypeComplex& Other = declare("Other");
    TREtypeComplex& Server = declare("Server");
    TREtypeComplex& Servers = declare("Servers");
    TREtypeComplex& Texts = declare("Texts");
    TREtypeComplex& Pair = declare("Pair");
    TREtypeComplex& Config = declare("Config");

    Types() {
        // The two numbers are the lowest and highest count of occurrences; 1 and 1 make a plain
        // member.
        Route.addMember("Target", 1, 1, String, false, false);
        // FastRoute inherits Target and adds Speed. The base type is what lets it stand where a
        // Route is declared, and Speed is what tells a test that the derived type was really
        // applied.
        FastRoute.setBaseType(Route);
        FastRoute.addMember("Speed", 1, 1, Integer, false, false);
        // Other has the same member as Route but no base type, so a test that refuses it proves
        // that derivation counts and not likeness of shape.
        Other.addMember("Target", 1, 1, String, false, false);
        Server.addMember("Name", 1, 1, String, false, false);
        Server.addMember("Route", 1, 1, Route, false, false);
        // The highest 32-bit number as upper count turns the member into a vector, which the tests
        // fetch with vector() and fill with push_back().
        Servers.addMember("Server", 0, 0xFFFFFFFF, Server, false, false);
        for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H", "I"}) {
            Texts.addMember(name, 1, 1, String, false, false);
        }
        // Two members of one type, so that a record placed by its type has two candidates and the
        // order of the members decides.
        Pair.addMember("First", 1, 1, Route, false, false);
        Pair.addMember("Second", 1, 1, Route, false, false);
        Config.addMember("Count", 1, 1, Integer, false, false);
        Config.addMember("Enabled", 1, 1, Boolean, false, false);
        Config.addMember("Port", 1, 1, Small, false, false);
        Config.addMember("Note", 1, 1, Untyped, false, false);
        Config.addMember("Texts", 1, 1, Texts, false, false);
        Config.addMember("Pair", 1, 1, Pair, false, false);
        Config.addMember("Servers", 1, 1, Servers, false, false);
    }
    // Asking for a name that is already registered gives back the existing type, so this both
    // creates and looks up.
    static TREtypeComplex& declare(const char* name) {
        return TREtypeComplex::getType(name, nullptr, nullptr);
    }
};

// Gives the reading tests a registry holding the Config types and a helper that fills such a tree.
// A test makes its own roots, usually one to write from and another to read into.
class TREXMLsinkTest : public ::testing::Test {
protected:
    /// A fresh root of type Config.
    TREinstanceComplex& fresh(TRErootInstance& root) {
        // The returned reference points into the root, so the root has to outlive its use.
        root.instance().setType(T.Config);
        return root.instance();
    }

    /// A configuration-like tree with every kind of member filled.
    void fill(TREinstanceComplex& top) {
        value(member(top, "Count")).integer() = 42;
        value(member(top, "Enabled")).boolean() = true;
        value(member(top, "Port")).smallInteger() = 2575;
        // These texts are easily damaged on the way through XML: markup characters, both kinds of
        // quotes, outer and doubled blanks, and letters of several bytes. A literal line end in an
        // attribute would come back as a blank, so "cr\r\nlf" survives only if it is written as
        // character references.
        const char* texts[] = {"a&b",      "<tag>",  "\"q\"", "'s'", "two  blanks",
                               "cr\r\nlf", "Zürich", "日本",  " x "};
        const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I"};
        for (int i = 0; i < 9; ++i) {
            value(member(member(top, "Texts"), names[i])).string() = texts[i];
        }
        value(member(member(member(top, "Pair"), "First"), "Target")).string() = "one";
        value(member(member(member(top, "Pair"), "Second"), "Target")).string() = "two";
        TREinstanceVector& servers = vector(member(member(top, "Servers"), "Server"));
        for (int i = 0; i < 3; ++i) {
            TREinstanceComplex& server = record(servers.push_back());
            // The ids come from the root's counter, which is why the round-trip test can look for
            // id 3 after three servers.
            server.ensureHasObjectId();
            value(member(server, "Name")).string() = ("server" + std::to_string(i)).c_str();
            TREinstanceComplex& route = record(member(server, "Route"));
            // Making just the middle server's route a FastRoute gives a vector with mixed element
            // contents. The type is set before Speed is fetched, because Route itself has no such
            // member.
            if (i == 1) {
                route.setType(T.FastRoute);
                value(member(route, "Speed")).integer() = 9600;
            }
            value(member(route, "Target")).string() = "host";
        }
    }

    // Declared before T on purpose: members are built in this order, and Types has to register its
    // types in the registry that this member has set up.
    FreshRegistry Registry;
    Types T;
};

// Writes a filled tree, reads it into a second root and writes that again. Equal text shows that
// ids and types came through, and isEqual compares the trees themselves.
TEST_F(TREXMLsinkTest, AConfigurationReadsBackByteIdentical) {
    TRErootInstance first;
    fill(fresh(first));
    const std::string xml = written(first.instance());
    // Without these two checks the comparison could succeed on a text that never contained a
    // derived type or an object id.
    ASSERT_NE(std::string::npos, xml.find("TRE:PolymorphicType=\"FastRoute\""));
    ASSERT_NE(std::string::npos, xml.find("TRE:ObjectId=\"3\""));

    TRErootInstance second;
    read(fresh(second), xml);
    EXPECT_EQ(xml, written(second.instance()));
    EXPECT_TRUE(second.instance().isEqual(first.instance()));
    // The line end and the outer blanks are checked by value as well, since a loss in both writing
    // and reading might otherwise cancel out.
    EXPECT_EQ("cr\r\nlf", text(member(member(second.instance(), "Texts"), "F")));
    EXPECT_EQ(" x ", text(member(member(second.instance(), "Texts"), "I")));
}

TEST_F(TREXMLsinkTest, AnyCuttingGivesTheSameTree) {
    TRErootInstance first;
    TREinstanceComplex& top = fresh(first);
    value(member(top, "Count")).integer() = 1;
    // This text puts a two-byte letter and several escaped characters into the XML, so some of the
    // cuts fall inside a UTF-8 sequence and inside an entity reference.
    value(member(member(top, "Texts"), "A")).string() = "Zürich & <x>";
    TREinstanceComplex& server = record(vector(member(member(top, "Servers"), "Server")).push_back());
    value(member(server, "Name")).string() = "s";
    // The route has a type but no values, so the cuts also pass through an element that exists
    // just to carry TRE:PolymorphicType.
    record(member(server, "Route")).setType(T.FastRoute);
    const std::string xml = written(top);

    std::vector<size_t> everyByte;
    // Cuts at 1 up to size - 1 hand the reader one byte per write.
    for (size_t i = 1; i < xml.size(); ++i) {
        everyByte.push_back(i);
    }
    {
        TRErootInstance root;
        read(fresh(root), xml, false, nullptr, everyByte);
        EXPECT_TRUE(root.instance().isEqual(top));
    }
    // Both ends are included: a cut at 0 makes the first write empty and a cut at the full size
    // makes the last one empty, and neither may disturb the result.
    for (size_t cut = 0; cut <= xml.size(); ++cut) {
        TRErootInstance root;
        read(fresh(root), xml, false, nullptr, {cut});
        EXPECT_TRUE(root.instance().isEqual(top)) << "cut at " << cut;
    }
}

// A member kept only for its type is written in two lines; the one-line form, which the writer
// keeps for a vector's element, reads back to the same tree.
TEST_F(TREXMLsinkTest, AMemberKeptForItsTypeReadsTheSameFromOneOrTwoLines) {
    TRErootInstance original;
    TREinstanceComplex& top = fresh(original);
    // Setting the type is the single change to the tree; Target and Speed stay null.
    record(member(member(top, "Pair"), "First")).setType(T.FastRoute);
    const std::string twoLines = "<Config>\r\n"
                                 "   <Pair>\r\n"
                                 "      <First TRE:PolymorphicType=\"FastRoute\">\r\n"
                                 "      </First>\r\n"
                                 "   </Pair>\r\n"
                                 "</Config>\r\n";
    // A fatal check, because the edit below searches for exactly this layout. If the writer's form
    // changed, find would return npos and replace would throw.
    ASSERT_EQ(twoLines, written(top));

    std::string oneLine = twoLines;
    const std::string split = ">\r\n      </First>";
    oneLine.replace(oneLine.find(split), split.size(), "></First>");
    for (const std::string& xml : {twoLines, oneLine}) {
        SCOPED_TRACE(xml);
        TRErootInstance root;
        read(fresh(root), xml);
        TREinstanceComplex& first = record(member(member(root.instance(), "Pair"), "First"));
        EXPECT_STREQ("FastRoute", first.type().name());
        // The line break and blanks between the two tags must not turn into a value of the record
        // or of its members.
        EXPECT_EQ("", text(member(first, "Target")));
        EXPECT_EQ("", text(member(first, "Speed")));
        EXPECT_TRUE(root.instance().isEqual(top));
        // Both spellings are written back in two lines, so the one-line form does not survive a
        // round trip of a plain member.
        EXPECT_EQ(twoLines, written(root.instance()));
    }
}

// One text and the check to run on the root record after reading it. Name appears in the trace
// when a check fails.
struct ReadCase {
    const char* Name;
    const char* Xml;
    std::function<void(TREinstanceComplex&)> Check;
};

TEST_F(TREXMLsinkTest, ReadsTheFormsOfTheFormat) {
    const std::vector<ReadCase> cases = {
        {"whitespace between elements ignored, value text kept exactly, CDATA counted",
         "<Config>\r\n  <Note TRE:VariantType=\"string\"> a <![CDATA[<b>&]]>\n</Note>\r\n</Config>",
         [](TREinstanceComplex& top) { EXPECT_EQ(" a <b>&\n", text(member(top, "Note"))); }},
        {"control attributes first wherever they stand",
         "<Config><Servers><Server Name=\"n\" TRE:ObjectId=\"5\"><Route Target=\"t\" Speed=\"3\" "
         "TRE:PolymorphicType=\"FastRoute\"/></Server></Servers></Config>",
         [](TREinstanceComplex& top) {
             // In the text Speed="3" stands before TRE:PolymorphicType, and Speed exists in
             // FastRoute but not in Route. The value can arrive only if the reader applies the
             // control attributes before the ordinary ones.
             TREinstanceComplex& server = record(vector(member(member(top, "Servers"), "Server"))[0]);
             EXPECT_EQ(5u, server.objectId());
             EXPECT_STREQ("FastRoute", record(member(server, "Route")).type().name());
             EXPECT_EQ("3", text(member(member(server, "Route"), "Speed")));
         }},
        {"a typed value as an element", "<Config><Count>17</Count><Texts><A>abc</A></Texts></Config>",
         [](TREinstanceComplex& top) {
             // A simple member may be given as a child element as well as an attribute, and both
             // end in the same place.
             EXPECT_EQ("17", text(member(top, "Count")));
             EXPECT_EQ("abc", text(member(member(top, "Texts"), "A")));
         }},
        {"attributes containing TRE: skipped", "<Config TRE:Whatever=\"1\" xTRE:Count=\"5\" Count=\"2\"/>",
         [](TREinstanceComplex& top) { EXPECT_EQ("2", text(member(top, "Count"))); }},
        {"unknown attribute and element skipped with their content",
         "<Config "
         "Unknown=\"1\"><Extra><Count>9</Count><Deep><Deeper/></Deep></Extra><Count>3</Count></Config>",
         [](TREinstanceComplex& top) {
             // The Count of 9 inside Extra must not reach Config. The reader has to leave its
             // skipping state exactly at the closing tag of Extra, or the following Count of 3
             // would be lost as well.
             EXPECT_EQ("3", text(member(top, "Count")));
             EXPECT_FALSE(top.hasMember("Unknown"));
             EXPECT_FALSE(top.hasMember("Extra"));
         }},
        {"an element inside a value skipped with its content",
         "<Config><Count>1<X>2<Y>3</Y></X>4</Count><Port>5</Port></Config>",
         [](TREinstanceComplex& top) {
             // The text around the skipped element is joined, "1" and "4" giving 14. Y lies inside
             // X, so the skipping has to follow the depth and not stop at the first closing tag;
             // Port then shows that normal reading has resumed.
             EXPECT_EQ("14", text(member(top, "Count")));
             EXPECT_EQ("5", text(member(top, "Port")));
         }},
        {"vector runs broken by another element append to one vector",
         "<Config><Servers><Server Name=\"a\"/><Other/><Server "
         "Name=\"b\"/></Servers><Count>4</Count></Config>",
         [](TREinstanceComplex& top) {
             // Other is no member of Servers and is skipped. The second Server must append to the
             // vector begun before it rather than start a new one.
             TREinstanceVector& servers = vector(member(member(top, "Servers"), "Server"));
             ASSERT_EQ(2u, servers.size());
             EXPECT_EQ("b", text(member(servers[1], "Name")));
             EXPECT_EQ("4", text(member(top, "Count")));
         }},
        {"a vector element named after a derived type takes it",
         "<Config><Pair><First TRE:PolymorphicType=\"Route\" Target=\"r\"/></Pair></Config>",
         [](TREinstanceComplex& top) {
             // The type named here is the declared one, so a type counts as fitting its own place.
             EXPECT_STREQ("Route", record(member(member(top, "Pair"), "First")).type().name());
         }},
        {"an untyped member without TRE:VariantType", "<Config><Note>abc</Note></Config>",
         [](TREinstanceComplex& top) { EXPECT_EQ(E::eNull, value(member(top, "Note")).baseType()); }},
        {"TRE:VariantType as second attribute not seen",
         "<Config><Note x=\"1\" TRE:VariantType=\"integer\">abc</Note></Config>",
         [](TREinstanceComplex& top) { EXPECT_EQ(E::eNull, value(member(top, "Note")).baseType()); }},
        {"TRE:VariantType as first attribute gives the value's type",
         "<Config><Note TRE:VariantType=\"integer\">12</Note></Config>",
         [](TREinstanceComplex& top) { EXPECT_EQ("12", text(member(top, "Note"))); }},
    };
    // A new root for each case keeps values from leaking between them. The types are shared, which
    // works because these reads do not extend types.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRErootInstance root;
        read(fresh(root), c.Xml);
        c.Check(root.instance());
    }
}

// Reading the same text twice appends to vectors, 2 + 2 = 4 servers, while a member that the text
// does not mention keeps its value.
TEST_F(TREXMLsinkTest, ReadingAddsToWhatIsThere) {
    TRErootInstance root;
    TREinstanceComplex& top = fresh(root);
    const std::string xml =
        "<Config Count=\"1\"><Servers><Server Name=\"a\"/><Server Name=\"b\"/></Servers></Config>";
    read(top, xml);
    value(member(top, "Port")).smallInteger() = 7;
    read(top, xml);
    EXPECT_EQ(4u, vector(member(member(top, "Servers"), "Server")).size());
    EXPECT_EQ("7", text(member(top, "Port")));
}

// A root that already has a type demands an element of that name, and one without a type takes the
// registered type that the element names. The third read shows that a registered simple type is
// not accepted as a root.
TEST_F(TREXMLsinkTest, TheRootElementNamesTheType) {
    TRErootInstance typed;
    const COLerror error = readError(fresh(typed), "<Route/>");
    EXPECT_NE(nullptr, strstr(error.Description(), "Attempting to read in Config but found Route"));

    TRErootInstance untyped;
    read(untyped.instance(), "<Route Target=\"x\"/>");
    EXPECT_STREQ("Route", untyped.instance().type().name());
    EXPECT_EQ("x", text(member(untyped.instance(), "Target")));

    TRErootInstance simple;
    const COLerror refused = readError(simple.instance(), "<string/>");
    EXPECT_NE(nullptr, strstr(refused.Description(), "string names a type that is not a record type"));
}

TEST_F(TREXMLsinkTest, AnObjectIdMovesTheCounterPastIt) {
    TRErootInstance root;
    read(fresh(root), "<Config><Servers><Server TRE:ObjectId=\"7\"/></Servers></Config>");
    // With id 7 read, the next id handed out for Server is 9, so a record added later cannot
    // repeat the id from the text.
    EXPECT_EQ(9u, root.nextObjectId("Server"));
}

TEST_F(TREXMLsinkTest, ExtendTypesAddsMembersThatTheWriterWrites) {
    const std::string xml =
        "<Config Count=\"1\" Colour=\"red\"><Gadget Size=\"3\"/><Gadget Size=\"4\"/></Config>";
    {
        // This read has to come first. Extending changes the registered Config type itself, so
        // after the second read Colour and Gadget would be known members here too.
        TRErootInstance root;
        read(fresh(root), xml);
        EXPECT_EQ("<Config Count=\"1\">\r\n</Config>\r\n", written(root.instance()));
    }
    TRErootInstance root;
    // Colour becomes a new simple member of Config. Gadget becomes a new record type and, as it
    // occurs twice, comes back as two elements of one vector member.
    read(fresh(root), xml, true);
    EXPECT_EQ("<Config Count=\"1\" Colour=\"red\">\r\n"
              "   <Gadget Size=\"3\"></Gadget>\r\n"
              "   <Gadget Size=\"4\"></Gadget>\r\n"
              "</Config>\r\n",
              written(root.instance()));
}

TEST_F(TREXMLsinkTest, ExtendTypesPutsARegisteredTypeInItsFirstFittingMember) {
    TRErootInstance root;
    // FastRoute is not the name of a member of Pair, but it is a registered type derived from
    // Route. First and Second would both accept it, and the record goes to First.
    read(fresh(root), "<Config><Pair><FastRoute Speed=\"2\"/></Pair></Config>", true);
    EXPECT_STREQ("FastRoute", record(member(member(root.instance(), "Pair"), "First")).type().name());
    EXPECT_EQ("2", text(member(member(member(root.instance(), "Pair"), "First"), "Speed")));
}

// Message is a part of the expected error text, so the position details around it are left to the
// test on line and column.
struct ErrorCase {
    const char* Name;
    const char* Xml;
    bool ExtendType;
    const char* Message;
};

TEST_F(TREXMLsinkTest, RefusesWhatWouldMisuseTheTypes) {
    // The two object id cases cover both ends of the check: 4294967295 is the highest 32-bit
    // number and is still refused, and the longer one does not fit into 32 bits at all. TRE:Import
    // and TRE:Namespace fail here because readError builds its reader without the arguments that
    // allow them.
    const std::vector<ErrorCase> cases = {
        {"unregistered variant type", "<Config><Note TRE:VariantType=\"nosuch\">1</Note></Config>", false,
         "The following type is not registered"},
        {"complex variant type", "<Config><Note TRE:VariantType=\"Route\">1</Note></Config>", false,
         "not a simple type"},
        {"a record member as attribute", "<Config Texts=\"x\"/>", false,
         "Texts is used as an attribute but not defined as a simple type. It is defined as Texts on Config"},
        {"polymorphic unrelated type", "<Config><Pair><First TRE:PolymorphicType=\"Other\"/></Pair></Config>",
         false, "TRE:PolymorphicType names Other"},
        {"polymorphic simple type", "<Config><Pair><First TRE:PolymorphicType=\"string\"/></Pair></Config>",
         false, "TRE:PolymorphicType names string"},
        {"polymorphic meta type", "<Config><Pair><First TRE:PolymorphicType=\"Namespace\"/></Pair></Config>",
         false, "TRE:PolymorphicType names Namespace"},
        {"polymorphic root", "<Config TRE:PolymorphicType=\"ComplexType\"/>", false,
         "TRE:PolymorphicType names"},
        {"object id past the last id", "<Config TRE:ObjectId=\"4294967295\"/>", false,
         "TRE:ObjectId 4294967295"},
        {"object id overflowing", "<Config TRE:ObjectId=\"99999999999999999999\"/>", false, "TRE:ObjectId"},
        {"document type declaration", "<!DOCTYPE Config [<!ENTITY e \"x\">]><Config/>", false,
         "document type declaration"},
        {"import by default", "<Config TRE:Import=\"other.xml\"/>", false, "TRE:Import is not allowed"},
        {"namespace by default", "<Config TRE:Namespace=\"types.xml\"/>", false,
         "TRE:Namespace is not allowed"},
        {"element named after a simple type", "<Config><string/></Config>", true, "not a record type"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRErootInstance root;
        const COLerror error = readError(fresh(root), c.Xml, c.ExtendType);
        // The actual description is printed on a mismatch, since strstr alone would merely report
        // a null pointer.
        EXPECT_NE(nullptr, strstr(error.Description(), c.Message)) << error.Description();
    }
}

TEST_F(TREXMLsinkTest, ErrorsNameLineColumnAndFile) {
    TRErootInstance root;
    const std::string xml = "<Config>\n  <Pair>\n  <First TRE:PolymorphicType=\"Other\"/></Pair></Config>";
    COLerror error = readError(fresh(root), xml);
    EXPECT_STREQ("xml error on line 3 column 2. TRE:PolymorphicType names Other, which is not a record type "
                 "derived from Route.",
                 error.Description());
    EXPECT_EQ(XMLexpatParser::ErrorCode, error.Code());

    // With a file name the position moves from the front of the message to its end, the code
    // changes to FileErrorCode, and the error object carries line and file. The root already has
    // type Config from the first read, so it is used again as it is.
    error = readError(root.instance(), xml, false, "Configuration.xml");
    EXPECT_STREQ("TRE:PolymorphicType names Other, which is not a record type derived from Route.\n"
                 "Line: 3 Column: 2\n",
                 error.Description());
    EXPECT_EQ(TREXMLsink::FileErrorCode, error.Code());
    EXPECT_EQ(3u, error.line());
    EXPECT_STREQ("Configuration.xml", error.file().c_str());

    // Text that is not well-formed keeps the parser's own message and code even when a file name
    // is given.
    error = readError(root.instance(), "<Config>\n<", false, "Configuration.xml");
    // A position of 0 means that the description starts with this text; the column itself is left
    // open.
    EXPECT_EQ(0u, std::string(error.Description()).find("xml error on line 2 column "));
    EXPECT_EQ(XMLexpatParser::ErrorCode, error.Code());
}

// Integer members take an optional sign and decimal digits within the member's range, read
// signed or unsigned as member fields store both; an empty text keeps reading as 0. Anything
// else fails the read, naming the member, the text and the line, so that "abc" never becomes a
// port of the system's choosing and a large number never wraps into another.
TEST_F(TREXMLsinkTest, IntegerMembersTakeOnlyNumbersWithinTheirRange) {
    const struct {
        const char* Xml;
        const char* Read; // what Count or Port holds afterwards
    } accepted[] = {
        {"<Config Count=\"42\"/>", "42"},
        {"<Config Count=\"+7\"/>", "7"},
        {"<Config Count=\"007\"/>", "7"},
        {"<Config Count=\"\"/>", "0"},
        {"<Config Count=\"-2147483648\"/>", "-2147483648"},
        {"<Config Count=\"4294967295\"/>", "-1"}, // the unsigned reading's highest
        {"<Config><Count>12</Count></Config>", "12"},
        {"<Config Port=\"65535\"/>", "-1"},
        {"<Config Port=\"-32768\"/>", "-32768"},
    };
    for (const auto& row : accepted) {
        SCOPED_TRACE(row.Xml);
        TRErootInstance root;
        read(fresh(root), row.Xml);
        // A row mentions one of the two members, so searching its text tells which one to compare.
        const char* name = strstr(row.Xml, "Port") != nullptr ? "Port" : "Count";
        EXPECT_EQ(row.Read, text(member(root.instance(), name)));
    }

    // The numbers sit just outside the ranges: 4294967296 is 2^32, -2147483649 is one below the
    // signed minimum, and 65536 and -32769 do the same for Port. 4294988526 is 2^32 + 21230 and
    // would become 21230 if it were cut to 32 bits.
    const struct {
        const char* Member;
        const char* Text;
    } refused[] = {
        {"Count", "abc"},         {"Count", "4294988526"}, {"Count", "4294967296"},
        {"Count", "-2147483649"}, {"Count", "12a"},        {"Count", " 5"},
        {"Count", "5 "},          {"Count", "-"},          {"Count", "+"},
        {"Count", "0x10"},        {"Count", "1e3"},        {"Count", "99999999999999999999999"},
        {"Port", "65536"},        {"Port", "-32769"},      {"Port", "abc"},
    };
    for (const auto& row : refused) {
        // Attribute and element values must be refused alike and with the same message.
        for (const bool asElement : {false, true}) {
            const std::string xml =
                asElement ? std::string("<Config>\n<") + row.Member + ">" + row.Text + "</" + row.Member +
                                ">\n</Config>"
                          : std::string("<Config ") + row.Member + "=\"" + row.Text + "\">\n</Config>";
            SCOPED_TRACE(xml);
            TRErootInstance root;
            const COLerror error = readError(fresh(root), xml);
            const std::string expected = std::string("The value \"") + row.Text + "\" of " + row.Member +
                                         " on line " + (asElement ? "2" : "1") +
                                         " is not a number of this member's type.";
            EXPECT_NE(nullptr, strstr(error.Description(), expected.c_str())) << error.Description();
        }
    }

    // From a file, as the service reads Configuration.xml.
    TRErootInstance root;
    const COLerror error = readError(fresh(root), "\n\n<Config Port=\"abc\"/>", false, "Configuration.xml");
    EXPECT_STREQ("The value \"abc\" of Port on line 3 is not a number of this member's type.\n"
                 "Line: 3 Column: 0\n",
                 error.Description());
    EXPECT_EQ(TREXMLsink::FileErrorCode, error.Code());
}

// Integer and smallInteger members are written unsigned, as their fields hold them; a negative
// spelling, which earlier writers used above the signed range, reads as the same number and is
// written unsigned from then on.
TEST_F(TREXMLsinkTest, UnsignedMembersAreWrittenAsTheyWereReadAndSpelledNegativeStillLoad) {
    // The negative spellings are the unsigned number less the width of the field: 3000000000 -
    // 4294967296 = -1294967296, and for Port 65535 - 65536 = -1. Zero is included because it is a
    // value and has to be written, unlike null.
    const struct {
        const char* Member;
        const char* Read;
        const char* Written;
    } rows[] = {
        {"Count", "0", "0"},
        {"Count", "2147483647", "2147483647"},
        {"Count", "2147483648", "2147483648"},
        {"Count", "4294967295", "4294967295"},
        {"Count", "-1", "4294967295"},
        {"Count", "-1294967296", "3000000000"},
        {"Count", "-2147483648", "2147483648"},
        {"Port", "0", "0"},
        {"Port", "32767", "32767"},
        {"Port", "32768", "32768"},
        {"Port", "65535", "65535"},
        {"Port", "-1", "65535"},
        {"Port", "-32768", "32768"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Member) + "=" + row.Read);
        TRErootInstance first;
        read(fresh(first), std::string("<Config ") + row.Member + "=\"" + row.Read + "\"/>");
        const std::string xml = written(first.instance());
        EXPECT_NE(std::string::npos, xml.find(std::string(row.Member) + "=\"" + row.Written + "\"")) << xml;
        TRErootInstance second;
        read(fresh(second), xml);
        // Comparing both the values and the second written text shows that the unsigned form is
        // stable after one round trip.
        EXPECT_EQ(text(member(first.instance(), row.Member)), text(member(second.instance(), row.Member)));
        EXPECT_EQ(xml, written(second.instance()));
    }
}
TEST_F(TREXMLsinkTest, ChangesBeforeAnErrorStay) {
    TRErootInstance root;
    readError(fresh(root),
              "<Config Count=\"5\"><Pair><First TRE:PolymorphicType=\"Other\"/></Pair></Config>");
    // The root's attribute was applied before the parser reached First, and the failed read does
    // not roll it back. A caller that needs all or nothing has to read into a root it can throw
    // away.
    EXPECT_EQ("5", text(member(root.instance(), "Count")));
}

TEST_F(TREXMLsinkTest, NestingIsBounded) {
    // Builds the given number of Config elements inside each other, so depth 2 gives
    // "<Config><Config></Config></Config>".
    auto nested = [](uint32_t depth) {
        std::string xml;
        for (uint32_t i = 0; i < depth; ++i) {
            xml += "<Config>";
        }
        for (uint32_t i = 0; i < depth; ++i) {
            xml += "</Config>";
        }
        return xml;
    };
    // The order matters: the run that extends gives Config a member named Config, so the skipping
    // run has to come before it. In both modes a depth of 64 is accepted and 65 refused, which
    // means that skipped elements count towards the limit too.
    for (bool extend : {false, true}) {
        TRErootInstance root;
        // Unknown in Config: skipped, or with extend-types a vector of Config records each deeper.
        read(fresh(root), nested(TREXMLsink::MaxDepth), extend);
        TRErootInstance deeper;
        const COLerror error = readError(fresh(deeper), nested(TREXMLsink::MaxDepth + 1), extend);
        EXPECT_NE(nullptr, strstr(error.Description(), "nested deeper than 64")) << error.Description();
    }
}

TEST_F(TREXMLsinkTest, ExtendTypesIsBoundedPerDocument) {
    std::string members = "<Config";
    // The <= makes one more than the limit: M0 to M64 are 65 members where 64 are allowed.
    for (uint32_t i = 0; i <= TREXMLsink::MaxNewMembersPerDocument; ++i) {
        members += " M" + std::to_string(i) + "=\"1\"";
    }
    members += "/>";
    TRErootInstance root;
    COLerror error = readError(fresh(root), members, true);
    EXPECT_NE(nullptr, strstr(error.Description(), "adds more than 64 members")) << error.Description();

    std::string types = "<Config>";
    // New0 to New16 are 17 types where 16 are allowed. Each also needs a member in Config, but 17
    // stays below the limit of 64 members, so it is the limit on types that stops the read.
    for (uint32_t i = 0; i <= TREXMLsink::MaxNewTypesPerDocument; ++i) {
        types += "<New" + std::to_string(i) + "/>";
    }
    types += "</Config>";
    TRErootInstance other;
    error = readError(fresh(other), types, true);
    EXPECT_NE(nullptr, strstr(error.Description(), "adds more than 16 types")) << error.Description();
}

// Adds a temporary directory and a reader that is allowed to follow TRE:Import and TRE:Namespace.
class TREXMLsinkImportTest : public TREXMLsinkTest {
protected:
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a reader opens it.
    void file(const std::string& name, const std::string& xml) { std::ofstream(Dir / name) << xml; }
    void readAllowed(TREinstanceComplex& top, const std::string& xml) {
        // The fourth argument permits the two control attributes and the fifth is the directory
        // against which their file names are resolved.
        TREXMLsink reader(top, false, nullptr, true, COLstring(Dir.path().c_str()));
        reader.write(xml.data(), static_cast<uint32_t>(xml.size()));
        reader.flush();
    }
    std::string importError(const std::string& xml) {
        TRErootInstance root;
        try {
            readAllowed(fresh(root), xml);
        } catch (const COLerror& error) {
            return error.Description();
        }
        // Returned as ordinary text, so a search for the expected message fails on it and the test
        // reports the missing error.
        return "no error";
    }
    TestTempDir Dir;
};

TEST_F(TREXMLsinkImportTest, AnAllowedImportReadsIntoTheSameRecord) {
    file("part.xml", "<Config Port=\"9\"><Servers><Server Name=\"imported\"/></Servers></Config>");
    TRErootInstance root;
    readAllowed(
        fresh(root),
        "<Config Count=\"1\" TRE:Import=\"part.xml\"><Servers><Server Name=\"own\"/></Servers></Config>");
    EXPECT_EQ("9", text(member(root.instance(), "Port")));
    EXPECT_EQ("1", text(member(root.instance(), "Count")));
    // The imported server comes first although the root's own server stands in the same text.
    // TRE:Import is handled with the start tag, before the child elements are read.
    TREinstanceVector& servers = vector(member(member(root.instance(), "Servers"), "Server"));
    ASSERT_EQ(2u, servers.size());
    EXPECT_EQ("imported", text(member(servers[0], "Name")));
}

TEST_F(TREXMLsinkImportTest, ImportsStayBelowTheDirectoryAndDoNotLoop) {
    ::mkdir((Dir / "sub").c_str(), 0700);
    // A file that imports itself is the shortest loop.
    file("self.xml", "<Config TRE:Import=\"self.xml\"/>");
    // From sub, "../self.xml" leads to a file that exists inside the temporary directory. It is
    // refused all the same, so an imported file is bound by the rule just as the first document
    // is.
    file("sub/a.xml", "<Config TRE:Import=\"../self.xml\"/>");
    EXPECT_NE(std::string::npos,
              importError("<Config TRE:Import=\"../x.xml\"/>").find("below the document's"));
    EXPECT_NE(std::string::npos,
              importError("<Config TRE:Import=\"/etc/hostname\"/>").find("below the document's"));
    // A directory below the document's is not a file to import and gets the same message as a path
    // that leaves it.
    EXPECT_NE(std::string::npos, importError("<Config TRE:Import=\"sub\"/>").find("below the document's"));
    EXPECT_NE(std::string::npos,
              importError("<Config TRE:Import=\"sub/a.xml\"/>").find("below the document's"));
    EXPECT_NE(std::string::npos, importError("<Config TRE:Import=\"self.xml\"/>").find("already being read"));
}

TEST_F(TREXMLsinkImportTest, AnAllowedNamespaceAddsItsTypes) {
    // The type descriptions as the writer gives the registry's own record.
    {
        // Lives just for this block, so that Gizmo is described in the file but unknown to the
        // registry used afterwards.
        FreshRegistry other;
        TREtypeComplex& gizmo = Types::declare("Gizmo");
        gizmo.addMember("Size", 1, 1, TREtypeSimple::getType(E::eInteger), false, false);
        file("types.xml", written(TREnamespace::instance().TREcppClass::instance()));
    }
    // A new registry ensures that finding Gizmo later proves it came from types.xml. Config has to
    // be declared again in it, which is why Types is built once more instead of using the
    // fixture's T.
    FreshRegistry registry;
    Types types;
    TRErootInstance root;
    readAllowed(root.instance(), "<Config TRE:Namespace=\"types.xml\"/>");
    TREtype* pGizmo = TREtype::getType_("Gizmo");
    ASSERT_NE(nullptr, pGizmo);
    // Checked with a fatal assertion, because the cast below is valid only for a complex type.
    ASSERT_EQ(eComplex, pGizmo->classType());
    EXPECT_EQ(1u, static_cast<TREtypeComplex*>(pGizmo)->countOfMember());
}

// Two threads extend one type at once: the type lock keeps the member list whole.
TEST(TREXMLsinkThreads, TwoReadersExtendOneTypeAtOnce) {
    // This test has no fixture, so it resets the registry itself before and after.
    TREnamespace::shutdown();
    // Registered before the threads start, so that they compete in extending one type and not in
    // creating it.
    TREtypeComplex::getType("Shared", nullptr, nullptr);
    // Each pass has its own root, which leaves the type as the thing the threads share. An error
    // thrown by the read would escape the thread and end the program.
    auto reader = [](const char* prefix) {
        for (int i = 0; i < 20; ++i) {
            TRErootInstance root;
            const std::string xml = std::string("<Shared ") + prefix + std::to_string(i) + "=\"v\"/>";
            read(root.instance(), xml, true);
        }
    };
    std::thread a(reader, "A");
    std::thread b(reader, "B");
    a.join();
    b.join();
    // The prefixes keep the names apart, A0 to A19 and B0 to B19. A lost addition would leave
    // fewer than 40 members.
    EXPECT_EQ(40u, TREtypeComplex::getType("Shared", nullptr, nullptr).countOfMember());
    TREnamespace::shutdown();
}

} // namespace
