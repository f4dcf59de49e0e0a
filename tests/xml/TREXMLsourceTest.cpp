// TREXMLsourceTest.cpp - the XML form of instance trees, as the writer gives it.
#include "TREXMLsource.h"
#include "COLtestSupport.h"
#include "FILatomicFile.h"
#include "TREXMLcontrolNames.h"
#include "TREXMLtestSupport.h"
#include "TREinstanceComplex.h"
#include "TREinstanceIteration.h"
#include "TREinstanceIterationParameters.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREtypeSimple.h"
#include "TestTempDir.h"
#include "TestWellFormedXml.h"
#include "XMLsampleRecords.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using E = TREvariantTypeEnum;

// Works on simple instances that hold or may take a string; a literal containing a zero byte would
// be cut there.
void setText(TREinstance& instance, const char* text) { value(instance).string() = text; }

/// Each test in a registry of its own.
class TREXMLsourceTest : public ::testing::Test {
protected:
    FreshRegistry Registry;
};

TEST_F(TREXMLsourceTest, TheConfigExampleIsFiveLines) {
    TRErootInstance root;
    XMLsampleConfig config;
    // Gives the root the sample's type, which the member names below rely on.
    config.initialize(root.instance());
    TREinstanceComplex& top = root.instance();
    value(member(top, "Level")).integer() = 3;
    setText(member(top, "Name"), "a<b");
    setText(member(member(top, "Mailer"), "Server"), "x");
    setText(member(vector(member(top, "Item")).push_back(), "Name"), "c1");
    setText(member(vector(member(top, "Item")).push_back(), "Name"), "c2");

    const std::string xml = written(top);
    // Simple members become attributes of their record, and records become child elements indented
    // by three blanks. Mailer closes on its own line of text because nothing remains to be put
    // inside it, while Config closes below its children.
    EXPECT_EQ("<Config Level=\"3\" Name=\"a&lt;b\">\r\n"
              "   <Mailer Server=\"x\"></Mailer>\r\n"
              "   <Item Name=\"c1\"></Item>\r\n"
              "   <Item Name=\"c2\"></Item>\r\n"
              "</Config>\r\n",
              xml);
    EXPECT_TRUE(isWellFormedXml(xml));

    // An unsigned number above 2^31-1 is written as the field holds it, not as the variant's
    // signed 32 bits.
    value(member(top, "Level")).integer() = static_cast<int>(4294967295u);
    // The cast stores the bit pattern of -1 in the field, and the writer has to show it as
    // 4294967295. Position 0 ties the match to the start of the text and leaves the rest open.
    EXPECT_EQ(0u, written(top).find("<Config Level=\"4294967295\" Name="));
}

/// The types the table's cases build their trees from.
struct Types {
    // The shared building blocks: Derived stands for a record in the place of its base type, and
    // Holder for a record whose content is a vector. Top starts without members, and each case
    // adds those it needs.
    TREtype& String = TREtypeSimple::getType(E::eString);
    TREtype& Integer = TREtypeSimple::getType(E::eInteger);
    TREtype& Untyped = TREtypeSimple::getType(E::eNull);
    TREtypeComplex& Inner = declare("Inner");
    TREtypeComplex& Derived = declare("Derived");
    TREtypeComplex& Holder = declare("Holder");
    TREtypeComplex& Top = declare("Top");

    Types() {
        Inner.addMember("X", 1, 1, String, false, false);
        Derived.setBaseType(Inner);
        Derived.addMember("Y", 1, 1, String, false, false);
        Holder.addMember("Cells", 0, 0xFFFFFFFF, Inner, false, false);
    }
    static TREtypeComplex& declare(const char* name) {
        return TREtypeComplex::getType(name, nullptr, nullptr);
    }
    /// Top's next member.
    void add(const char* name, TREtype& type, uint32_t maxOccurs = 1) {
        // Any upper count other than 1 makes the member optional and a vector; with 1 it is a
        // plain member that occurs once.
        Top.addMember(name, maxOccurs == 1 ? 1 : 0, maxOccurs, type, false, false);
    }
};

// Build receives the types and the root record together, so that a case can show its members, its
// values and the expected text side by side.
struct WriterCase {
    const char* Name;
    /// Declares Top's members, then fills the record of type Top (the root's).
    std::function<void(Types&, TREinstanceComplex&)> Build;
    const char* Expected;
};

const WriterCase WriterCases[] = {
    {"all null",
     [](Types& t, TREinstanceComplex& top) {
         // Neither the null members nor the object id appear, and the root itself is still
         // written, since a document needs its element.
         t.add("A", t.String);
         t.add("Sub", t.Inner);
         t.add("List", t.Holder, 0xFFFFFFFF);
         top.setObjectId(7); // ids do not count
     },
     "<Top></Top>\r\n"},
    {"empty complex member left out",
     [](Types& t, TREinstanceComplex& top) {
         // Sub holds an id but no value, which counts as empty, so the whole element is left out
         // along with its id.
         t.add("A", t.String);
         t.add("Sub", t.Inner);
         setText(top.member(0), "a");
         record(top.member(1)).setObjectId(2);
     },
     "<Top A=\"a\">\r\n</Top>\r\n"},
    {"null vector element on one line",
     [](Types& t, TREinstanceComplex& top) {
         // The first element is null but still written. Leaving it out would move the second one
         // to index 0 when the text is read back.
         t.add("List", t.Inner, 0xFFFFFFFF);
         vector(top.member(0)).push_back();
         setText(member(vector(top.member(0)).push_back(), "X"), "x");
     },
     "<Top>\r\n   <List></List>\r\n   <List X=\"x\"></List>\r\n</Top>\r\n"},
    // A record holding only an empty vector: two lines as a vector element, left out as a member.
    {"record with an empty vector",
     [](Types& t, TREinstanceComplex& top) {
         // Rows and One have the same type. The element of Rows must keep its place in the vector,
         // whereas One is a plain member and disappears.
         t.add("A", t.String);
         t.add("Rows", t.Holder, 0xFFFFFFFF);
         t.add("One", t.Holder);
         setText(top.member(0), "a");
         vector(top.member(1)).push_back();
     },
     "<Top A=\"a\">\r\n   <Rows>\r\n   </Rows>\r\n</Top>\r\n"},
    {"null typed member, two lines",
     [](Types& t, TREinstanceComplex& top) {
         // A record closes on the same line when all its members went out as attributes. Here B is
         // null and left out, so the end tag moves to a line of its own.
         t.add("A", t.String);
         t.add("B", t.String);
         setText(top.member(0), "1");
     },
     "<Top A=\"1\">\r\n</Top>\r\n"},
    {"escaped attribute values",
     [](Types& t, TREinstanceComplex& top) {
         // An empty string is a value and is written, unlike null. Of two blanks the second
         // becomes a reference, and line ends and tabs do too, because a parser would otherwise
         // turn them into plain blanks. The > needs no escape in an attribute.
         t.add("Empty", t.String);
         t.add("Blanks", t.String);
         t.add("Lines", t.String);
         t.add("Marks", t.String);
         setText(top.member(0), "");
         setText(top.member(1), "a  b");
         setText(top.member(2), "\r\n");
         setText(top.member(3), "&'\">\t");
     },
     "<Top Empty=\"\" Blanks=\"a &#x20;b\" Lines=\"&#x0D;&#x0A;\" "
     "Marks=\"&amp;&apos;&quot;>&#x09;\"></Top>\r\n"},
    {"UTF-8 copied, other high bytes as references",
     [](Types& t, TREinstanceComplex& top) {
         // The bytes C3 A9 form a valid UTF-8 letter and are copied. A lone E9 does not, so it is
         // written as the character with that number, &#xE9;. In element text > is escaped, unlike
         // in an attribute.
         t.add("A", t.String);
         t.add("V", t.Untyped);
         t.add("W", t.Untyped);
         setText(top.member(0), "caf\xC3\xA9");
         setText(top.member(1), "caf\xC3\xA9 <&>");
         setText(top.member(2), "\xE9");
     },
     "<Top A=\"caf\xC3\xA9\">\r\n"
     "   <V TRE:VariantType=\"string\">caf\xC3\xA9 &lt;&amp;&gt;</V>\r\n"
     "   <W TRE:VariantType=\"string\">&#xE9;</W>\r\n"
     "</Top>\r\n"},
    {"derived types",
     [](Types& t, TREinstanceComplex& top) {
         // Sub takes two lines because its inherited X is null. TRE:PolymorphicType stands before
         // the ordinary attributes and is written where the type differs from the declared one.
         t.add("Sub", t.Inner);
         t.add("Empty", t.Inner);
         t.add("List", t.Inner, 0xFFFFFFFF);
         record(top.member(0)).setType(t.Derived);
         setText(member(top.member(0), "Y"), "y");
         record(top.member(1)).setType(t.Derived); // written although all null, in two lines
         TREinstanceComplex& element = record(vector(top.member(2)).push_back());
         element.setType(t.Derived); // keeps its place: one line
     },
     "<Top>\r\n"
     "   <Sub TRE:PolymorphicType=\"Derived\" Y=\"y\">\r\n"
     "   </Sub>\r\n"
     "   <Empty TRE:PolymorphicType=\"Derived\">\r\n"
     "   </Empty>\r\n"
     "   <List TRE:PolymorphicType=\"Derived\"></List>\r\n"
     "</Top>\r\n"},
    {"object ids",
     [](Types& t, TREinstanceComplex& top) {
         // With a value present the ids are written, and they come before the ordinary attributes.
         t.add("A", t.String);
         t.add("Sub", t.Inner);
         top.setObjectId(12);
         setText(top.member(0), "a");
         record(top.member(1)).setObjectId(3);
         setText(member(top.member(1), "X"), "x");
     },
     "<Top TRE:ObjectId=\"12\" A=\"a\">\r\n   <Sub TRE:ObjectId=\"3\" X=\"x\"></Sub>\r\n</Top>\r\n"},
    {"filtered element names",
     [](Types& t, TREinstanceComplex& top) {
         // Element names must be valid XML: the leading digit of "1st" becomes an underscore, and
         // in "a.b:c" the dot is dropped and the colon replaced.
         t.add("1st", t.Inner);
         t.add("a.b:c", t.Inner);
         setText(member(top.member(0), "X"), "1");
         setText(member(top.member(1), "X"), "2");
     },
     "<Top>\r\n   <_st X=\"1\"></_st>\r\n   <ab_c X=\"2\"></ab_c>\r\n</Top>\r\n"},
    {"untyped values",
     [](Types& t, TREinstanceComplex& top) {
         // An untyped member is always an element, since its type has to be written beside the
         // value. The null one is left out.
         t.add("N", t.Untyped);
         t.add("Null", t.Untyped);
         t.add("B", t.Untyped);
         value(top.member(0)).integer() = 5;
         value(top.member(2)).boolean() = true;
     },
     "<Top>\r\n"
     "   <N TRE:VariantType=\"integer\">5</N>\r\n"
     "   <B TRE:VariantType=\"boolean\">true</B>\r\n"
     "</Top>\r\n"},
    {"simple vector elements",
     [](Types& t, TREinstanceComplex& top) {
         // Simple vector elements are child elements because an attribute cannot repeat. A null
         // one keeps its place, and if it is untyped it says so with the type "null"; elements of
         // a declared type carry no type attribute.
         t.add("Codes", t.String, 0xFFFFFFFF);
         t.add("Any", t.Untyped, 0xFFFFFFFF);
         setText(vector(top.member(0)).push_back(), "LAB");
         vector(top.member(0)).push_back();
         value(vector(top.member(1)).push_back()).integer() = -1;
         vector(top.member(1)).push_back();
     },
     "<Top>\r\n"
     "   <Codes>LAB</Codes>\r\n"
     "   <Codes></Codes>\r\n"
     "   <Any TRE:VariantType=\"integer\">-1</Any>\r\n"
     "   <Any TRE:VariantType=\"null\"></Any>\r\n"
     "</Top>\r\n"},
    {"deep nesting",
     [](Types& t, TREinstanceComplex& top) {
         // The rule on keeping places holds inside nested vectors too: the first cell is null and
         // still written, indented one level deeper than its row.
         t.add("Rows", t.Holder, 0xFFFFFFFF);
         TREinstance& row = vector(top.member(0)).push_back();
         TREinstanceVector& cells = vector(member(row, "Cells"));
         cells.push_back();
         setText(member(cells.push_back(), "X"), "deep");
     },
     "<Top>\r\n"
     "   <Rows>\r\n"
     "      <Cells></Cells>\r\n"
     "      <Cells X=\"deep\"></Cells>\r\n"
     "   </Rows>\r\n"
     "</Top>\r\n"},
};

TEST_F(TREXMLsourceTest, WriterCases) {
    for (const WriterCase& c : WriterCases) {
        SCOPED_TRACE(c.Name);
        // The cases all declare a type named Top. Clearing the registry keeps the members of one
        // case out of the next, and it has to happen before Types takes its references.
        TREnamespace::shutdown();
        Types types;
        TRErootInstance root;
        // Top has no members yet at this point. Build adds them to the type, and the record, which
        // already has that type, offers them from then on.
        root.instance().setType(types.Top);
        c.Build(types, root.instance());
        const std::string xml = written(root.instance());
        EXPECT_EQ(c.Expected, xml);
        // Checked apart from the expected text, so that a mistake in an expectation cannot make
        // malformed output look right.
        std::string error;
        EXPECT_TRUE(isWellFormedXml(xml, &error)) << error;
    }
}

/// A source written through the walk with the caller's flag.
class FlaggedSource : public TREXMLsource {
public:
    FlaggedSource(TREinstance& instance, COLsink* pSink) : TREXMLsource(instance, pSink) {}
    void writeWithFlag(bool flag) {
        // A new walk per call, so no state is carried from one write to the next.
        TREinstanceIteration walk;
        iterate(walk, flag);
    }
};

// Only an element written to keep its place is one line when its values are all null; one that
// the flag leaves to the emptiness rule and that is kept for its type takes two lines.
TEST_F(TREXMLsourceTest, OnlyAnElementKeptForItsPlaceIsOneLine) {
    Types types;
    types.add("List", types.Inner, 0xFFFFFFFF);
    TRErootInstance root;
    root.instance().setType(types.Top);
    TREinstanceVector& list = vector(root.instance().member(0));
    list.push_back();
    record(list.push_back()).setType(types.Derived);
    // The expectations below depend on how the flag compares with the elements' version lock, so
    // the test stops here if that lock is not false.
    ASSERT_FALSE(list[1].isVersionLocked());

    const struct {
        bool Flag;
        const char* Expected;
    } cases[] = {
        // The flag equals the elements' version lock: both keep their places.
        {false, "<Top>\r\n"
                "   <List></List>\r\n"
                "   <List TRE:PolymorphicType=\"Derived\"></List>\r\n"
                "</Top>\r\n"},
        // Otherwise the empty one is left out and the other is written for its type.
        {true, "<Top>\r\n"
               "   <List TRE:PolymorphicType=\"Derived\">\r\n"
               "   </List>\r\n"
               "</Top>\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Flag);
        COLstring out;
        FlaggedSource source(root.instance(), &out);
        source.writeWithFlag(c.Flag);
        EXPECT_EQ(c.Expected, std::string(out.c_str(), out.size()));
    }
}

TEST_F(TREXMLsourceTest, AnEmptyRootIsItsStartAndEndTag) {
    Types types;
    TRErootInstance root;
    root.instance().setType(types.Holder);
    // The vector has no elements, and the root is written although it is empty.
    EXPECT_EQ("<Holder></Holder>\r\n", written(root.instance()));
    // Elements whose values are all null leave it empty; one with a value makes it two lines.
    vector(root.instance().member(0)).push_back();
    EXPECT_EQ("<Holder></Holder>\r\n", written(root.instance()));
    // Once one cell has a value, the null cell before it is written as well to keep its place.
    setText(member(vector(root.instance().member(0)).push_back(), "X"), "x");
    EXPECT_EQ("<Holder>\r\n   <Cells></Cells>\r\n   <Cells X=\"x\"></Cells>\r\n</Holder>\r\n",
              written(root.instance()));
    // A root of a derived type carries no "TRE:PolymorphicType".
    root.instance().setType(types.Derived);
    // Drops the member slots left from the time the record was a Holder, so that X is looked up
    // among the members of Derived.
    root.instance().setCountOfMembers(0);
    setText(member(root.instance(), "X"), "x");
    // The root's element name already states the type, so no attribute is needed. Y is null, hence
    // the end tag on its own line.
    EXPECT_EQ("<Derived X=\"x\">\r\n</Derived>\r\n", written(root.instance()));
}

// The write fails instead of dropping or replacing the byte. The message names the declaring type
// and the member, and for a vector element the name of the vector member.
TEST_F(TREXMLsourceTest, AControlByteFailsTheWriteNamingTypeAndMember) {
    Types types;
    types.add("A", types.String);
    types.add("Codes", types.String, 0xFFFFFFFF);
    types.add("V", types.Untyped);
    TRErootInstance root;
    TREinstanceComplex& top = root.instance();
    top.setType(types.Top);
    uint32_t code = 0;
    setText(top.member(0), "a\x01");
    EXPECT_EQ("Cannot write member A of Top: its value holds the control byte 0x01, which XML cannot carry.",
              errorOf([&] { written(top); }, &code));
    EXPECT_EQ(0x80000100u, code);
    // Member A has to be valid again, or the next write would fail on it before reaching Codes.
    // The vector is cleared further down for the same reason.
    setText(top.member(0), "a");
    value(vector(top.member(1)).push_back()).string() = "x\x1F";
    EXPECT_EQ(
        "Cannot write member Codes of Top: its value holds the control byte 0x1F, which XML cannot carry.",
        errorOf([&] { written(top); }));
    vector(top.member(1)).clear();
    // Built from a count and a character, because a string literal would end at the zero byte and
    // come out empty.
    value(top.member(2)).string() = COLstring(1u, '\0');
    EXPECT_EQ("Cannot write member V of Top: its value holds the control byte 0x00, which XML cannot carry.",
              errorOf([&] { written(top); }));
}

TEST_F(TREXMLsourceTest, WritesOnceThenEndsTheSourceAndWritesAgainOnTheNextWriteAll) {
    Types types;
    types.add("A", types.String);
    TRErootInstance root;
    root.instance().setType(types.Top);
    setText(root.instance().member(0), "a");
    COLstring text;
    TREXMLsource source(root.instance(), &text);
    // The size of 1 does not cut the output: the whole document is written in one call, and the
    // source then reports its end.
    source.writeChunk(1);
    EXPECT_TRUE(source.isEndOfSource());
    EXPECT_STREQ("<Top A=\"a\"></Top>\r\n", text.c_str());
    // A finished source starts over, and the second document is appended because the target string
    // still holds the first.
    source.writeAll(1024);
    EXPECT_STREQ("<Top A=\"a\"></Top>\r\n<Top A=\"a\"></Top>\r\n", text.c_str());
    // A source may be built without a target; the precondition is checked when it writes.
    expectPrecondition("pNext != 0", [&] { TREXMLsource(root.instance(), nullptr).writeChunk(1); });
}

// isEmpty is called directly here, with a walk and parameters supplied by the test, to show what
// it leaves behind for a caller that goes on using the same walk.
TEST_F(TREXMLsourceTest, IsEmptyStopsAtTheFirstValueAndClearsTheStopFlag) {
    Types types;
    types.add("A", types.String);
    types.add("Sub", types.Inner);
    TRErootInstance root;
    TREinstanceComplex& top = root.instance();
    top.setType(types.Top);
    COLstring text;
    TREXMLsource source(top, &text);
    TREinstanceIteration walk;
    TREinstanceIterationParameters parameters;
    EXPECT_TRUE(source.isEmpty(false, walk, top, parameters));
    // The derived type alone makes the record count as content, since leaving it out would lose
    // the type.
    record(top.member(1)).setType(types.Derived);
    EXPECT_FALSE(source.isEmpty(false, walk, top, parameters));
    // The search stops itself at the first find. If that stop remained set, the surrounding write
    // that shares the walk would end too early.
    EXPECT_FALSE(walk.isStopped());
    // The walk started on the derived record itself does not see its place.
    TREinstanceIterationParameters start;
    EXPECT_TRUE(source.isEmpty(false, walk, top.member(1), start));
    // The questions must leave the target untouched; null here means that nothing was ever written
    // to it.
    EXPECT_TRUE(text.is_null());
}

TEST_F(TREXMLsourceTest, TheControlNames) {
    const TREXMLcontrolNames& names = TREXMLcontrolNames::get();
    EXPECT_STREQ("TRE:PolymorphicType", names.PolymorphicType.c_str());
    EXPECT_STREQ("TRE:ObjectId", names.ObjectId.c_str());
    EXPECT_STREQ("TRE:VariantType", names.VariantType.c_str());
    EXPECT_STREQ("TRE:Namespace", names.Namespace.c_str());
    EXPECT_STREQ("TRE:Import", names.Import.c_str());
    EXPECT_STREQ("TRE:", names.Prefix.c_str());
    // Compares addresses: repeated calls return one shared object, so references to its names can
    // be kept.
    EXPECT_EQ(&names, &TREXMLcontrolNames::get());
}

TEST_F(TREXMLsourceTest, ASavedFileParses) {
    TRErootInstance root;
    XMLsampleConfig config;
    config.initialize(root.instance());
    setText(member(root.instance(), "Name"), "caf\xC3\xA9 & \"bar\"");
    // The hex escape ends before the m because m is not a hex digit. The lone byte E9 is not valid
    // UTF-8 and reaches the file as a reference.
    setText(member(vector(member(root.instance(), "Item")).push_back(), "Name"), "it\xE9m");
    TestTempDir dir;
    const std::string path = dir.path() + "/Configuration.xml";
    {
        // The inner block ends the life of the file object before the path is read. The commit
        // comes after writeAll, once the whole document has been handed over.
        FILatomicFile file(path.c_str());
        TREXMLsource source(root.instance(), &file);
        source.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
        file.commit();
    }
    // Binary mode keeps the \r\n line ends as they are, so the comparison sees the bytes in the
    // file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ("<Config Name=\"caf\xC3\xA9 &amp; &quot;bar&quot;\">\r\n"
              "   <Item Name=\"it&#xE9;m\"></Item>\r\n"
              "</Config>\r\n",
              saved.str());
    std::string error;
    EXPECT_TRUE(isWellFormedXml(saved.str(), &error)) << error;
}

} // namespace

/// Counts the emptiness questions asked about records.
class CountingSource : public TREXMLsource {
public:
    using TREXMLsource::TREXMLsource;
    bool isEmpty(bool flag, TREinstanceIteration& walk, TREinstance& instance,
                 TREinstanceIterationParameters& parameters) override {
        // Simple values are left out, so the list shows how often whole records are searched. The
        // question then goes on to the base class, and the output stays the same as without
        // counting.
        if (instance.classType() != eSimple) {
            Records.push_back(instance.getType().name());
        }
        return TREXMLsource::isEmpty(flag, walk, instance, parameters);
    }
    std::vector<std::string> Records;
};

// A chain of nested records with its one value at the bottom, and siblings before and after
// the chain: the walk that found the value is not repeated for the records on its way, nor
// for the siblings it passed; siblings after the chain are asked about.
TEST_F(TREXMLsourceTest, EachSubtreeIsWalkedForEmptinessOnce) {
    Types types;
    const int depth = 50;
    std::vector<std::string> names;
    for (int i = 0; i <= depth; ++i) {
        names.push_back("L" + std::to_string(i));
    }
    // Levels L1 to L49 hold a single member Next of the following type, and L50 holds the string
    // V. Building from the bottom means that a level's member type is complete when it is added.
    for (int i = depth; i > 0; --i) {
        TREtypeComplex& level = Types::declare(names[i].c_str());
        if (i == depth) {
            level.addMember("V", 1, 1, types.String, false, false);
        } else {
            level.addMember("Next", 1, 1, Types::declare(names[i + 1].c_str()), false, false);
        }
    }
    types.add("Before", types.Inner);
    types.add("Chain", Types::declare(names[1].c_str()));
    types.add("After", types.Inner);
    types.add("Last", types.Inner);
    TRErootInstance root;
    TREinstanceComplex& top = root.instance();
    top.setType(types.Top);
    // Starts at Chain, which is L1, and goes down 49 steps to reach L50.
    TREinstance* pLevel = &top.member(1);
    for (int i = 1; i < depth; ++i) {
        pLevel = &record(*pLevel).member(0);
    }
    setText(record(*pLevel).member(0), "v");
    // After gets a value and Before and Last do not, so there is one sibling to write behind the
    // chain and an empty one on either side.
    setText(member(top.member(2), "X"), "x");

    COLstring text;
    CountingSource source(top, &text);
    source.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
    // The question about Top passes Before, finds it empty, and runs down the chain to the value,
    // which settles the 50 levels at once. The two Inner entries are After and Last, which that
    // walk never reached.
    EXPECT_EQ((std::vector<std::string>{"Top", "Inner", "Inner"}), source.Records);

    std::string expected = "<Top>\r\n   <Chain>\r\n";
    std::string indent = "   ";
    // Adds the start tags of L2 to L49, each three blanks deeper; L50 follows on one line with its
    // value. The loop after it closes the levels in reverse and shortens the indent by three each
    // time.
    for (int i = 2; i < depth; ++i) {
        indent += "   ";
        expected += indent + "<Next>\r\n";
    }
    expected += indent + "   <Next V=\"v\"></Next>\r\n";
    for (int i = depth - 1; i >= 2; --i) {
        expected += indent + "</Next>\r\n";
        indent.resize(indent.size() - 3);
    }
    expected += "   </Chain>\r\n   <After X=\"x\"></After>\r\n</Top>\r\n";
    EXPECT_EQ(expected, std::string(text.c_str()));
    EXPECT_TRUE(isWellFormedXml(text.c_str()));
}

namespace {

TEST_F(TREXMLsourceTest, ARecordWithATypePerVersionWritesEachTypesOwnMembers) {
    // Inner {X} in version 0; Derived {X, Y} in version 1, its own member Y in a slot of its own.
    Types types;
    TRErootInstance root;
    TREinstanceComplex& top = root.instance();
    top.setType(types.Inner);
    setText(member(top, "X"), "x");
    root.addVersion(0);
    // From here the changes belong to version 1, while the text of X set in version 0 remains
    // visible in it.
    root.setVersion(1);
    top.setType(types.Derived);
    setText(member(top, "Y"), "y");
    // The record now keeps one type for each version, and the writer has to use the one of the
    // current version to find both X and Y.
    EXPECT_EQ(2u, top.countOfType());
    EXPECT_EQ("<Derived X=\"x\" Y=\"y\"></Derived>\r\n", written(top));
}

} // namespace
