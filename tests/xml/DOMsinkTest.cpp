// DOMsinkTest.cpp - parsing into the document object model and writing it back: the in-place edit
// of a server configuration file, text runs, encodings, the text store and malformed input.
#include "DOMsink.h"
#include "DOMcharacterData.h"
#include "DOMelement.h"
#include "DOMelementList.h"
#include "DOMtestSupport.h"
#include "DOMtextBuffer.h"

#include "COLtestSupport.h"
#include "FILbinaryFile.h"
#include "TestTempDir.h"
#include "TestWellFormedXml.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// A servlet container's configuration: a leading comment, connectors at two depths, values with
// references, text and a CDATA section. Attributes are on one line each, as the writer puts them.
const std::string ServerXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- Example Server Configuration File -->\n"
    "<Server port=\"8005\" shutdown=\"SHUTDOWN\" debug=\"0\">\n"
    "  <Service name=\"Tomcat-Standalone\">\n"
    "    <Connector className=\"org.apache.catalina.connector.http.HttpConnector\" port=\"8080\" "
    "redirectPort=\"8443\"/>\n"
    "    <Engine name=\"Standalone\" defaultHost=\"localhost\">\n"
    "      <Host name=\"localhost\" appBase=\"webapps\">\n"
    "        <Connector className=\"org.apache.catalina.connector.warp.WarpConnector\" port=\"8008\" "
    "note=\"a &amp; b &quot;c&quot; 'd'\"/>\n"
    "        <Valve prefix=\"x &lt; y\">Logs &amp; more: 1 &lt; 2 &gt; 0, \"quoted\"</Valve>\n"
    "        <!-- a comment inside -->\n"
    "        <Script><![CDATA[if (a < b && c) { x = \"]\"; }]]></Script>\n"
    "      </Host>\n"
    "    </Engine>\n"
    "  </Service>\n"
    "</Server>";

/// What the edit of ServerXml writes back: no declaration, the comment on its own line, empty
/// elements as a start and an end tag, the first connector's port changed, all else as it was.
const std::string EditedServerXml =
    "<!-- Example Server Configuration File -->\n"
    "<Server port=\"8005\" shutdown=\"SHUTDOWN\" debug=\"0\">\n"
    "  <Service name=\"Tomcat-Standalone\">\n"
    "    <Connector className=\"org.apache.catalina.connector.http.HttpConnector\" port=\"8081\" "
    "redirectPort=\"8443\"></Connector>\n"
    "    <Engine name=\"Standalone\" defaultHost=\"localhost\">\n"
    "      <Host name=\"localhost\" appBase=\"webapps\">\n"
    "        <Connector className=\"org.apache.catalina.connector.warp.WarpConnector\" port=\"8008\" "
    "note=\"a &amp; b &quot;c&quot; 'd'\"></Connector>\n"
    "        <Valve prefix=\"x &lt; y\">Logs &amp; more: 1 &lt; 2 &gt; 0, \"quoted\"</Valve>\n"
    "        <!-- a comment inside -->\n"
    "        <Script><![CDATA[if (a < b && c) { x = \"]\"; }]]></Script>\n"
    "      </Host>\n"
    "    </Engine>\n"
    "  </Service>\n"
    "</Server>\n";

// Binary mode keeps line ends as they are on disk, so the comparison is byte for byte. A file that
// cannot be opened reads as an empty string.
std::string fileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Comparing descriptions instead of text lets a test check that written output carries the same
// tree, even where its layout differs from the input.
std::string reparsed(const std::string& xml) {
    DOMdocument document;
    parseInto(document, xml);
    return describe(document);
}

// The path runs from file to sink to tree, then the tree is edited, written over the same file,
// read as bytes and parsed again.
TEST(DOMsink, EditsServerConfigurationInPlace) {
    TestTempDir temp;
    const std::string path = temp.writeFile("server.xml", ServerXml);
    DOMdocument document;
    {
        // The inner block ends the reading file and the sink before the same path is opened for
        // writing. The document is declared outside it and lives on with its texts.
        FILbinaryFile file(path.c_str(), FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, nullptr);
        DOMsink sink(document, static_cast<uint32_t>(file.size()));
        // The sink is linked behind the file first; writeAll then pushes the file's content
        // through it in blocks of up to 1024 bytes. The file size serves as the sink's size guess.
        file.setNext(&sink);
        file.writeAll(1024);
    }
    DOMelementList connectors = document.getElementsByTagName("Connector");
    ASSERT_EQ(2u, connectors.size());
    EXPECT_EQ("8080", text(connectors[0]->getAttribute("port"))) << "document order";
    EXPECT_EQ("8008", text(connectors[1]->getAttribute("port")));
    EXPECT_EQ("a & b \"c\" 'd'", text(connectors[1]->getAttribute("note"))) << "decoded when read";
    for (uint32_t index = 0; index < connectors.size(); ++index) {
        DOMelement& connector = *connectors[index];
        // compare returns 0 for equal strings. Both the class name and the port must match, so the
        // second connector, of another class and on port 8008, is left alone.
        if (connector.getAttribute("className").compare("org.apache.catalina.connector.http.HttpConnector") ==
                0 &&
            connector.getAttribute("port").compare("8080") == 0) {
            // This sets the value of the attribute node inside the tree, so the attribute keeps
            // its place between className and redirectPort.
            connector.getAttributeNode("port")->setNodeValue(COLstring("8081"));
        }
    }
    {
        FILbinaryFile file(path.c_str(), FILbinaryFile::Create, FILbinaryFile::Buffered, nullptr);
        COLostream stream(file);
        // The stream is flushed into the file and the file closed before fileContent opens the
        // path again, so that the comparison sees all the output.
        stream << document << flush;
        file.close();
    }
    const std::string edited = fileContent(path);
    EXPECT_EQ(EditedServerXml, edited);
    std::string error;
    EXPECT_TRUE(isWellFormedXml(edited, &error)) << error;
    EXPECT_EQ(describe(document), reparsed(edited)) << "the output parses back to the same tree";
}

// The counts are checked with ASSERT because the lines after them reach for children by index,
// which throws when the index is out of bounds.
TEST(DOMsink, TreeOfServerConfiguration) {
    DOMdocument document;
    parseInto(document, ServerXml);
    // The line breaks around the leading comment do not become nodes either, so the root is child
    // 1.
    ASSERT_EQ(2u, document.countOfChild()) << "the comment and the root; the declaration is not kept";
    EXPECT_EQ("#comment", text(document.child(0)->nodeName()));
    EXPECT_EQ(" Example Server Configuration File ", text(document.child(0)->nodeValue()));
    DOMnode& valve = *document.getElementsByTagName("Valve")[0];
    ASSERT_EQ(1u, valve.countOfChild()) << "text with references is one text node";
    EXPECT_EQ("Logs & more: 1 < 2 > 0, \"quoted\"", text(valve.child(0)->nodeValue()));
    DOMnode& script = *document.getElementsByTagName("Script")[0];
    ASSERT_EQ(1u, script.countOfChild());
    EXPECT_EQ(DOMnode::CdataSectionNode, script.child(0)->nodeType());
    EXPECT_EQ("if (a < b && c) { x = \"]\"; }", text(script.child(0)->nodeValue()));
    DOMnode& host = *document.getElementsByTagName("Host")[0];
    // The first child of Host is the text before the first Connector: a line break and eight
    // spaces.
    EXPECT_EQ("\n        ", text(host.child(0)->nodeValue())) << "whitespace between elements is kept";
    // Two steps are needed: the next sibling of Valve is the whitespace text, and the comment
    // comes after it.
    EXPECT_EQ(DOMnode::CommentNode, valve.nextSibling()->nextSibling()->nodeType());
}

// The result must not depend on how the input is cut or on the size guess. One parse in a single
// piece sets the tree that the others are compared with.
TEST(DOMsink, PiecesAndSizeGuessesGiveTheSameTree) {
    const std::string xml = "<r a='&#x41;&amp;b'>one &amp; two<![CDATA[three]]>four<e/>five&lt;"
                            "six\xE2\x82\xAC seven</r>";
    DOMdocument whole;
    parseInto(whole, xml);
    // In this notation 3 is the document, 4 an element, 5 text and 1 a CDATA section. The section
    // splits the text around it into separate nodes, while references such as &amp; do not.
    EXPECT_EQ("3#document{4r[a=A&b]{5#text'one & two',1#cdata-section'three',5#text'four',4e,"
              "5#text'five<six\xE2\x82\xAC seven'}}",
              describe(whole));
    // Pieces of one byte cut through tags, references and the three bytes of the euro sign. The
    // guesses run from nothing to far more than the input needs.
    for (size_t piece : {1, 2, 3, 7}) {
        for (uint32_t guess : {0u, 1u, 16u, 100000u}) {
            DOMdocument document;
            parseInto(document, xml, piece, guess);
            EXPECT_EQ(describe(whole), describe(document)) << "pieces of " << piece << ", guess " << guess;
        }
    }
}

// A node's value is handed out as a plain pointer into the document's text store, so the store may
// add chunks but must not move a finished text.
TEST(DOMsink, ParsedTextsNeverMove) {
    DOMdocument document;
    DOMsink sink(document, 8);
    const std::string head = "<r><a>first</a>";
    sink.write(head.data(), static_cast<uint32_t>(head.size()));
    uint32_t length = 0;
    // The pointer is taken in the middle of the parse. The tree already holds this text, and the
    // closing tag of a has been read, so nothing more can be joined to it.
    const char* first = document.child(0)->child(0)->child(0)->nodeValueCharacters(length);
    // Far more than the guess, in pieces, so that the store starts new chunks.
    std::string body;
    for (int index = 0; index < 2000; ++index) {
        body += "<b n='" + std::to_string(index) + "'>text " + std::to_string(index) + "</b>";
    }
    body += "</r>";
    for (size_t start = 0; start < body.size(); start += 100) {
        // The last piece may be shorter than 100 bytes, so its length is cut to what is left.
        sink.write(body.data() + start, static_cast<uint32_t>(std::min<size_t>(100, body.size() - start)));
    }
    sink.flush();
    // This makes sure that the store really grew; with a single chunk, the unchanged pointer below
    // would prove nothing.
    EXPECT_GT(document.buffer().countOfChunk(), 1u);
    EXPECT_EQ(first, document.child(0)->child(0)->child(0)->nodeValueCharacters(length));
    EXPECT_EQ("first", std::string(first, length));
    DOMelementList found = document.getElementsByTagName("b");
    ASSERT_EQ(2000u, found.size());
    EXPECT_EQ("1999", text(found[1999]->getAttribute("n")));
    EXPECT_EQ("text 1234", text(found[1234]->child(0)->nodeValue()));
}

// A document in ISO-8859-1 grows when the parser turns it into UTF-8: every text must stay valid
// (the sanitizer build reads each one) and the output is UTF-8 without a declaration.
TEST(DOMsink, LatinDocumentThatOutgrowsTheGuess) {
    // The byte E9 becomes the two bytes C3 A9 in UTF-8, so each run of 3000 bytes grows to 6000.
    // Four such runs fill an attribute, two texts and a comment, and parseInto guesses only the
    // size of the input.
    std::string latin(3000, '\xE9');
    const std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- caf\xE9 -->\n"
                            "<r a=\"" +
                            latin + "\">" + latin + "<e b=\"\xFC\">" + latin + "</e><!--" + latin + "--></r>";
    std::string utf8;
    for (size_t index = 0; index < latin.size(); ++index) {
        utf8 += "\xC3\xA9";
    }
    const std::string expected = "<!-- caf\xC3\xA9 -->\n<r a=\"" + utf8 + "\">" + utf8 +
                                 "<e b=\"\xC3\xBC\">" + utf8 + "</e><!--" + utf8 + "--></r>\n";
    // npos hands the input over in one piece, 1 cuts it at every byte, and 1000 cuts inside the
    // long runs.
    for (size_t piece : {std::string::npos, size_t(1), size_t(1000)}) {
        DOMdocument document;
        parseInto(document, xml, piece);
        const std::string out = written(document);
        EXPECT_EQ(expected, out) << "pieces of " << piece;
        std::string error;
        EXPECT_TRUE(isWellFormedXml(out, &error)) << error;
        EXPECT_EQ(describe(document), reparsed(out));
    }
}

// The internal subset is still used although the document type is dropped: &who; is replaced by
// "world" and joined to the text before it. The comment after the root is kept as a child of the
// document.
TEST(DOMsink, DocumentTypeAndProcessingInstructionsAreNotKept) {
    DOMdocument document;
    parseInto(document, "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY who 'world'>]><?pi data?>"
                        "<r><?inner pi?>hello &who;</r><!-- after -->");
    EXPECT_EQ("<r>hello world</r>\n<!-- after -->\n", written(document));
}

// Columns count from 0. In <a><b></a> the closing tag starts at 6 and its name at 8, the column
// reported; the second x of the last case stands at 9.
TEST(DOMsink, MalformedInput) {
    const struct {
        const char* Xml;
        const char* Error;
    } cases[] = {
        {"<a><b></a>", "xml error on line 1 column 8. mismatched tag"},
        {"", "xml error on line 1 column 0. no element found"},
        {"<a>", "xml error on line 1 column 3. no element found"},
        {"<a x='1' x='2'/>", "xml error on line 1 column 9. duplicate attribute"},
    };
    for (const auto& c : cases) {
        DOMdocument document;
        uint32_t code = 0;
        // For the empty text parseInto never calls write, so the error comes from flush. An
        // unclosed element likewise shows only once the input is known to be over.
        EXPECT_EQ(c.Error, errorOf([&] { parseInto(document, c.Xml); }, &code)) << c.Xml;
        EXPECT_EQ(0x80000500u, code);
    }
    DOMdocument document;
    DOMsink sink(document, 0);
    sink.write("<a/>", 4);
    sink.flush();
    sink.flush(); // the document is over: nothing more to parse
    EXPECT_EQ("<a></a>\n", written(document));
}

TEST(DOMtextBuffer, RunsStayTogetherAndNeverMove) {
    DOMtextBuffer buffer;
    // Traced through the 8 bytes reserved: "abc" and its terminator take 4, "12" takes 2 and "34"
    // the last 2. "5678" no longer fits, so the whole run of 8 is put together in a second chunk.
    buffer.reserve(8);
    const char* name = buffer.store("abc", 3, true);
    const char* run = buffer.store("12", 2, false);
    EXPECT_EQ(name + 4, run);
    EXPECT_EQ(run, buffer.extend(run, 2, "34", 2)) << "fits behind the run";
    // extend may return another address, so a caller must go on with the returned pointer. The old
    // bytes stay readable but are no longer the run that grows.
    const char* moved = buffer.extend(run, 4, "5678", 4);
    EXPECT_NE(run, moved) << "no room: the run moves to a new chunk";
    EXPECT_EQ("12345678", std::string(moved, 8));
    EXPECT_STREQ("abc", name) << "the old chunk is kept";
    EXPECT_EQ("1234", std::string(run, 4));
    EXPECT_EQ(2u, buffer.countOfChunk());
    // Only a run that ends where the last chunk's used bytes end can grow. run still points into
    // the first chunk, so it is refused.
    expectPrecondition("!Chunks.empty() && run + runLength == Chunks.back().Bytes.get() + Chunks.back().Used",
                       [&] { buffer.extend(run, 4, "9", 1); });
}

} // namespace
