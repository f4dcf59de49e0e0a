// TEMrendererInfoTest.cpp - renderer information: properties by name, and the three sources
// of a page item's rendererInfo text.
#include "TEMrendererInfo.h"

#include "TEMrendererInfoFactory.h"
#include "TREinstanceComplex.h"
#include "TRErootInstance.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Checks how a page item's text becomes a record, and how the record is then read by property
// name. A test writes its files below Temp and calls load(), which fills Root. It then calls
// info(), which ties Info to that same Root. The order matters: info() reads what the last load()
// left behind. Tests that go through several texts with good results make a root and a record for
// each, so that no row sees the properties of the one before.
class TEMrendererInfoTest : public ::testing::Test {
protected:
    /// Loads the text for a page in the temporary directory (or a directory below it).
    bool load(const std::string& text, const std::string& pageDirectory = "") {
        const std::string directory = pageDirectory.empty() ? Temp.path() : Temp / pageDirectory;
        return TEMrendererInfoFactory::load(directory.c_str(), text.c_str(), Root.instance());
    }
    /// The loaded record as a renderer reads it.
    TEMrendererInfo& info() {
        // Runs at every call, so a test may call info() again after each load().
        Info.initialize(Root.instance());
        return Info;
    }

    TestTempDir Temp;
    // Declared before Info and so destroyed after it: the record goes before the instance it was
    // initialized with.
    TRErootInstance Root;
    TEMrendererInfo Info;
};

TEST_F(TEMrendererInfoTest, AnyOtherTextBecomesTheInfoProperty) {
    // None of these contains ".html" or ".xml"; "a.htm" is one letter short, and the empty text
    // counts as a text too.
    for (const char* text : {"main.tsl", "", "a.htm", "C:\\pages\\x"}) {
        TRErootInstance root;
        ASSERT_TRUE(TEMrendererInfoFactory::load(Temp.path().c_str(), text, root.instance())) << text;
        TEMrendererInfo info;
        info.initialize(root.instance());
        // The new root makes this exact: one text gives one property and nothing else.
        EXPECT_EQ(1u, info.properties().size());
        EXPECT_STREQ(text, info.property("info").c_str());
        EXPECT_STREQ("TEMrendererInfo", root.instance().type().name());
    }
}

TEST_F(TEMrendererInfoTest, AnHtmlFileGivesItsWholeContentAsTheHtmlProperty) {
    // Mixes "\r\n" and "\n", so that any conversion of line ends on the way would show.
    const std::string page = "<table>\r\n  <tr><td>{Name}</td></tr>\n</table>\n";
    Temp.writeFile("table.html", page);
    ASSERT_TRUE(load("table.html"));
    EXPECT_EQ(1u, info().properties().size());
    EXPECT_EQ(page, info().property("html").c_str());
}

TEST_F(TEMrendererInfoTest, HtmlFileNamesAreFoundRelativeToThePage) {
    Temp.makeDir("sub");
    Temp.makeDir("sub/deeper");
    Temp.writeFile("sub/deeper/part.html", "deep");
    Temp.writeFile("top.html", "top");
    Temp.writeFile("table.html.old", "old");
    const struct {
        const char* text;
        const char* pageDirectory;
        const char* html;
    } rows[] = {
        {"deeper/part.html", "sub", "deep"},
        {"deeper\\part.html", "sub", "deep"},
        {"./deeper/../deeper/part.html", "sub", "deep"},
        {"../top.html", "sub", "top"},
        // ".html" anywhere in the text names an HTML file.
        {"table.html.old", "", "old"},
    };
    // For example "../top.html" on a page in "sub" climbs to the base directory and finds "top".
    for (const auto& row : rows) {
        TRErootInstance root;
        const std::string directory = row.pageDirectory[0] ? Temp / row.pageDirectory : Temp.path();
        ASSERT_TRUE(TEMrendererInfoFactory::load(directory.c_str(), row.text, root.instance())) << row.text;
        TEMrendererInfo info;
        info.initialize(root.instance());
        EXPECT_STREQ(row.html, info.property("html").c_str()) << row.text;
    }
}

TEST_F(TEMrendererInfoTest, AnHtmlFileEndsAtItsFirstZeroByte) {
    // The length is given because a plain literal would end at the zero: 6 + 1 + 5 = 12 bytes
    // reach the file.
    Temp.writeFile("zero.html", std::string("before\0after", 12));
    ASSERT_TRUE(load("zero.html"));
    EXPECT_STREQ("before", info().property("html").c_str());
}

TEST_F(TEMrendererInfoTest, AMissingFileIsFalseAndLeavesTheRecordAlone) {
    // Each name has a file extension that is looked up on disk, and none of the files exists. Root
    // is shared by the four rows, so a type set by any of them would show in the check.
    for (const char* text : {"table.html", "sub/table.html", "info.xml", "main.html.xml"}) {
        EXPECT_FALSE(load(text)) << text;
        // Still without a type.
        EXPECT_THROW(Root.instance().type(), COLerror) << text;
    }
}

TEST_F(TEMrendererInfoTest, AnXmlFileIsReadAsTheRecordAndTheLastPropertyOfANameWins) {
    Temp.writeFile("info.xml", "<?xml version=\"1.0\"?>\n"
                               "<TEMrendererInfo>\n"
                               "  <Property Name=\"title\" Value=\"first\"/>\n"
                               "  <Property Name=\"width\" Value=\"80%\"/>\n"
                               "  <Property Name=\"title\" Value=\"second\"/>\n"
                               "</TEMrendererInfo>\n");
    ASSERT_TRUE(load("info.xml"));
    // Both "title" entries stay in the list; only the lookup by name prefers the later one.
    EXPECT_EQ(3u, info().properties().size());
    EXPECT_STREQ("second", info().property("title").c_str());
    EXPECT_STREQ("80%", info().property("width").c_str());
    // Names compare with case, and an unknown one gives null, not an error.
    EXPECT_TRUE(info().property("Title").is_null());
}

TEST_F(TEMrendererInfoTest, AMalformedXmlFileThrowsWithThePathAndTheReadersDescription) {
    const std::string path = Temp.writeFile("broken.xml", "<TEMrendererInfo>\n  <Property Name=\"a\">\n");
    try {
        // A file that exists but can't be parsed throws; false is kept for a missing file.
        load("broken.xml");
        FAIL() << "no error";
    } catch (const COLerror& error) {
        const std::string prefix =
            "TEM page item error: Unable to load RendererInfo object from " + path + ". Error: ";
        const std::string description = error.Description();
        EXPECT_EQ(prefix, description.substr(0, prefix.size()));
        // Searching from the end of the prefix and finding the text right there proves that
        // nothing stands between them. The line number that follows is left open.
        EXPECT_EQ(prefix.size(), description.find("xml error on line ", prefix.size())) << description;
        EXPECT_EQ(0x80000100u, error.Code());
    }
}

TEST_F(TEMrendererInfoTest, PropertyIsNullForAMissingNameAndFindsItAfterAddProperty) {
    ASSERT_TRUE(load("main.tsl"));
    TEMrendererInfo& record = info();
    // Asked before the name exists, so that an index made by this lookup has to take in the
    // additions below.
    EXPECT_TRUE(record.property("title").is_null());
    record.addProperty("title", "Clients");
    EXPECT_STREQ("Clients", record.property("title").c_str());
    // The index follows every addition, the latest of a name winning.
    record.addProperty("title", "Servers");
    EXPECT_STREQ("Servers", record.property("title").c_str());
    EXPECT_STREQ("main.tsl", record.property("info").c_str());
    // "info" from the load and "title" twice: adding a name again appends and replaces nothing.
    EXPECT_EQ(3u, record.properties().size());
}

} // namespace
