// XMLiosStreamTest.cpp - the XML text stream: states, pending tags, manipulators, ownership.
#include "XMLiosStream.h"

#include "COLerror.h"
#include "COLstring.h"
#include "TestWellFormedXml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the exact characters an XML stream sends to its sink, and when. Names, attribute values
// and text go in between manipulators; a tag stays pending until a later manipulator, or the
// destructor of a stream that owns its sink, completes it, so a test sends one such as XMLdata
// before comparing. Output collects in a COLstring, or through NotingSink in a log that also shows
// flushes and deletion.
std::string text(const COLstring& string) { return std::string(string.c_str(), string.size()); }

/// Appends to a text that outlives it, and notes its flushes and its end there too.
class NotingSink : public COLsink {
public:
    explicit NotingSink(std::string& log) : Log(log) {}
    ~NotingSink() override { Log += "|deleted"; }
    uint32_t write(const void* data, uint32_t count) override {
        Log.append(static_cast<const char*>(data), count);
        return count;
    }
    void flush() override { Log += "|flush"; }

private:
    std::string& Log;
};

} // namespace

TEST(XMLiosStream, TypicalElement) {
    COLstring out;
    XMLiosStream xml('.', &out, false);
    xml << XMLstartTag << "Client";
    xml.attribute("Name", "a  b");
    xml.attribute("TRE:ObjectId", "7");
    xml << XMLdata << "x<y & z>" << XMLendTag << "Client" << XMLnewline << XMLflush;
    EXPECT_EQ("<Client Name=\"a &#x20;b\" TRE:ObjectId=\"7\">x&lt;y &amp; z&gt;</Client>\r\n", text(out));
    std::string error;
    EXPECT_TRUE(isWellFormedXml(text(out), &error)) << error;
}

TEST(XMLiosStream, TagNames) {
    // Each colon becomes an underscore, a leading digit is replaced by one, and characters not
    // allowed in a name are dropped, so "9lives" gives "_lives" and "0" gives "_".
    const struct {
        const char* Name;
        const char* Expected;
    } cases[] = {
        {"ns::Type", "<ns__Type></ns__Type>"}, {"a.b", "<ab></ab>"}, // "." is the excluded character here
        {"9lives", "<_lives></_lives>"},       {"0", "<_></_>"},     {"a b<c", "<abc></abc>"},
    };
    for (const auto& c : cases) {
        COLstring out;
        XMLiosStream xml('.', &out, false);
        // A start tag followed at once by its end tag: nothing between them.
        xml << XMLstartTag << c.Name << XMLendTag << c.Name << XMLdata;
        EXPECT_EQ(c.Expected, text(out)) << c.Name;
    }
}

TEST(XMLiosStream, NameBuiltFromSeveralWrites) {
    COLstring out;
    XMLiosStream xml('.', &out, false);
    // The second XMLstartTag completes the pending "Server" tag, whose name was gathered from two
    // writes.
    xml << XMLstartTag << "Se" << COLstring("rver") << XMLstartTag << "Port" << XMLdata << "2575" << XMLendTag
        << "Port" << XMLendTag << "Server" << XMLnewline;
    EXPECT_EQ("<Server><Port>2575</Port></Server>\r\n", text(out));
}

TEST(XMLiosStream, TextWithoutPendingTagGoesStraightOut) {
    COLstring out;
    XMLiosStream xml('.', &out, false);
    xml << "a<b";
    EXPECT_EQ("a&lt;b", text(out)) << "written at once, escaped";
    // A null text adds nothing and does not fail.
    xml << static_cast<const char*>(nullptr) << XMLnewline << "\"";
    EXPECT_EQ("a&lt;b\r\n&quot;", text(out));
}

TEST(XMLiosStream, AttributeValueState) {
    COLstring out;
    XMLiosStream xml('.', &out, false);
    // The same bytes differ by state: an attribute value turns the second adjacent space into a
    // reference and keeps ">", while element text keeps both spaces and escapes ">".
    xml << XMLattributeData << "a  b>" << XMLdata << "a  b>";
    EXPECT_EQ("a &#x20;b>a  b&gt;", text(out));
}

TEST(XMLiosStream, EachAttributeValueStartsAfresh) {
    COLstring out;
    XMLiosStream xml('.', &out, false);
    xml << XMLstartTag << "a";
    xml.attribute("x", "1 ");
    // The space ending "1 " must not count as the one before " 2", or this leading space would
    // come out as a reference.
    xml.attribute("y", " 2");
    xml.attribute("z", nullptr);
    xml << XMLdata;
    EXPECT_EQ("<a x=\"1 \" y=\" 2\" z=\"\">", text(out));
}

TEST(XMLiosStream, Utf8AcrossWritesAndCutByAManipulator) {
    COLstring out;
    XMLiosStream xml('.', &out, false);
    // The lone C3 is held until A9 completes the character; E2 82 still lacks a byte when
    // XMLnewline arrives, so each goes out as a reference.
    xml << "caf\xC3"
        << "\xA9 "
        << "\xE2\x82" << XMLnewline;
    xml << XMLstartTag << "a";
    xml.attribute("v", "\xC3\xA9\xE9");
    xml << XMLdata;
    EXPECT_EQ("caf\xC3\xA9 &#xE2;&#x82;\r\n<a v=\"\xC3\xA9&#xE9;\">", text(out));
}

TEST(XMLiosStream, InvalidState) {
    COLstring out;
    XMLiosStream xml('.', &out, false);
    xml << XMLnewline;
    // No start tag is pending after the newline; the call itself does not throw, and the error
    // appears at the next manipulator.
    xml.attribute("a", "b");
    try {
        xml << XMLdata;
        FAIL() << "no error";
    } catch (const COLerror& error) {
        EXPECT_STREQ("Invalid State", error.Description());
        EXPECT_EQ(0u, error.Code());
        EXPECT_EQ("xml/XMLiosStream.cpp", std::string(error.file().c_str()));
    }
    EXPECT_EQ("\r\n", text(out)) << "nothing of the tag went out";
}

TEST(XMLiosStream, OwnedSinkIsFlushedAndDeleted) {
    // Declared outside the block because the sink still writes to it while being deleted.
    std::string log;
    {
        XMLiosStream xml('.', new NotingSink(log), true);
        xml << XMLstartTag << "a";
    }
    EXPECT_EQ("<a>|flush|deleted", log);
}

TEST(XMLiosStream, BorrowedSinkIsLeftAlone) {
    std::string log;
    NotingSink sink(log);
    {
        XMLiosStream xml('.', &sink, false);
        xml << XMLstartTag << "a" << XMLflush;
        xml << XMLendTag << "a";
    }
    EXPECT_EQ("<a>|flush", log) << "the end tag was still pending";
}

TEST(XMLiosStream, OwnedSinkDeletedEvenWhenTheLastFlushFails) {
    std::string log;
    {
        XMLiosStream xml('.', new NotingSink(log), true);
        xml << XMLnewline;
        // Leaves an invalid state, so the destructor's last flush fails: the log shows no flush,
        // yet the sink is deleted and no exception escapes.
        xml.attribute("a", "b");
    }
    EXPECT_EQ("\r\n|deleted", log);
}
