// XMLexpatParserTest.cpp - the expat wrapper: events, pieces, kept failures and malformed input.
#include "XMLexpatParser.h"
#include "XMLtestRecorder.h"

#include "COLtestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// A document with a comment, nested elements, attributes with references, text with multi-byte
// characters, a CDATA section and an empty element.
const std::string Document =
    "<?xml version=\"1.0\"?>\n"
    "<!-- saved -->\n"
    "<Configuration Level=\"3\" TRE:ObjectId=\"1\">\n"
    "   <Client Name=\"a &amp; b\" Host=\"caf\xC3\xA9\">x &lt; y \xE2\x82\xAC\xF0\x9F\x98\x80</Client>\n"
    "   <Note><![CDATA[<raw>]]></Note>\n"
    "   <Empty/>\n"
    "</Configuration>";

// One string per event: "[name attribute=value]" for a start tag, "[/name]" for an end tag,
// "{...}" for text, "(!...)" for a comment, and "<![" with "]]>" around a CDATA section. Blanks
// and line ends between elements inside the root arrive as text, those outside it and the XML
// declaration give no entry. A run of text is one entry however the input was cut, otherwise the
// split tests could not compare against this one list.
const Events DocumentEvents = {
    "(! saved )",
    "[Configuration Level=3 TRE:ObjectId=1]",
    "{\n   }",
    "[Client Name=a & b Host=caf\xC3\xA9]",
    "{x < y \xE2\x82\xAC\xF0\x9F\x98\x80}",
    "[/Client]",
    "{\n   }",
    "[Note]",
    "<![",
    "{<raw>}",
    "]]>",
    "[/Note]",
    "{\n   }",
    "[Empty]",
    "[/Empty]",
    "{\n}",
    "[/Configuration]",
};

// Each call uses a new recorder, so neither events nor a kept failure pass from one document to
// the next. The cuts are offsets into the text in ascending order; an empty list means one piece.
Events eventsOf(const std::string& text, const std::vector<size_t>& cuts) {
    XMLtestRecorder recorder;
    recorder.parseInPieces(text, cuts);
    return recorder.Events;
}

/// The description and code of what parse throws.
template <class Action>
std::pair<std::string, uint32_t> failure(Action action) {
    uint32_t code = 0;
    // errorOf fills code through the pointer, so it has to run before the pair is built.
    std::string description = errorOf(action, &code);
    return {description, code};
}

} // namespace

TEST(XMLexpatParser, SameEventsWholeByteByByteAndSplitAnywhere) {
    EXPECT_EQ(DocumentEvents, eventsOf(Document, {}));
    std::vector<size_t> everyByte;
    // Starting at 1 and stopping before the size makes every piece exactly one byte: a text of 4
    // bytes is cut at 1, 2 and 3.
    for (size_t cut = 1; cut < Document.size(); ++cut) {
        everyByte.push_back(cut);
    }
    EXPECT_EQ(DocumentEvents, eventsOf(Document, everyByte));
    // Every offset: inside names, attribute values, references and multi-byte characters.
    for (size_t cut = 0; cut <= Document.size(); ++cut) {
        // Cuts at 0 and at the full size also check that an empty first or last piece changes
        // nothing.
        EXPECT_EQ(DocumentEvents, eventsOf(Document, {cut})) << "split at " << cut;
    }
}

TEST(XMLexpatParser, ControlAttributeNamesArriveAsTheyStand) {
    // No namespace processing: the undeclared prefix is neither an error nor split off.
    EXPECT_EQ((Events{"[TRE:Root TRE:ObjectId=7 TRE:PolymorphicType=Client]", "[/TRE:Root]"}),
              eventsOf("<TRE:Root TRE:ObjectId='7' TRE:PolymorphicType='Client'/>", {}));
}

// CR LF counts as one line end, so in the first value the TAB gives one blank and CR LF LF gives
// two: "x y  z".
TEST(XMLexpatParser, WhitespaceInAttributeValues) {
    // A literal TAB, CR LF or LF becomes a blank; references keep the character.
    EXPECT_EQ((Events{"[a v=x y  z w=x\ty\r\nz]", "[/a]"}),
              eventsOf("<a v=\"x\ty\r\n\nz\" w=\"x&#x09;y&#x0D;&#x0A;z\"/>", {}));
}

TEST(XMLexpatParser, DeclaredEncodingIsConvertedToUtf8) {
    // Byte E9 is U+00E9 in ISO-8859-1, which UTF-8 writes as C3 A9; attribute values and text are
    // both converted.
    EXPECT_EQ((Events{"[a v=\xC3\xA9]", "{\xC3\xA9}", "[/a]"}),
              eventsOf("<?xml version='1.0' encoding='ISO-8859-1'?><a v='\xE9'>\xE9</a>", {}));
}

TEST(XMLexpatParser, PositionOfEvents) {
    XMLtestRecorder recorder;
    recorder.parseInPieces("<a>\n  <b/>\n\t<c/></a>", {});
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {2, 2}, {3, 1}}), recorder.StartPositions);
    EXPECT_EQ(3u, recorder.currentLine());
}

TEST(XMLexpatParser, MalformedDocuments) {
    // The column is where expat noticed the problem, not always the start of the tag: for the
    // mismatched "</b>" it is 2, the name after "</", and for the duplicate attribute it is 9, the
    // second x.
    const struct {
        std::string Text;
        std::string Expected;
    } cases[] = {
        {"", "xml error on line 1 column 0. no element found"},
        {"<a>", "xml error on line 1 column 3. no element found"},
        {"<a>\n</b>", "xml error on line 2 column 2. mismatched tag"},
        {"<a x='1' x='2'/>", "xml error on line 1 column 9. duplicate attribute"},
        {"<a>&undefined;</a>", "xml error on line 1 column 3. undefined entity"},
        {"<a>\xC3(</a>", "xml error on line 1 column 3. not well-formed (invalid token)"},
        {"<a/><b/>", "xml error on line 1 column 4. junk after document element"},
    };
    for (const auto& c : cases) {
        // A parser that has failed stays failed, so each case needs its own recorder.
        XMLtestRecorder recorder;
        EXPECT_EQ(std::make_pair(c.Expected, XMLexpatParser::ErrorCode),
                  failure([&] { recorder.parseInPieces(c.Text, {}); }))
            << c.Text;
        // The parser stays failed (expat reports the same error, not always at the same place).
        const std::string again = failure([&] { recorder.parse("", 0, true); }).first;
        EXPECT_EQ(c.Expected.substr(c.Expected.find(". ")), again.substr(again.find(". "))) << c.Text;
    }
}

TEST(XMLexpatParser, DerivedClassBuildsItsOwnError) {
    class Named : public XMLtestRecorder {
    protected:
        // The override receives the bare expat message and the position separately, and its own
        // code takes the place of ErrorCode.
        COLerror makeError(const COLstring& message, uint32_t line, uint32_t column) const override {
            return COLerror(COLstring("in.xml: ") + message + COLstring(" ") +
                                COLstring(std::to_string(line).c_str()) + ":" +
                                COLstring(std::to_string(column).c_str()),
                            0x80000201);
        }
    } named;
    EXPECT_EQ(std::make_pair(std::string("in.xml: mismatched tag 1:5"), 0x80000201u),
              failure([&] { named.parseInPieces("<a></b>", {}); }));
}

TEST(XMLexpatParser, HandlerErrorStopsFurtherEventsAndIsThrownAgain) {
    XMLtestRecorder recorder;
    // The error carries a line and a file so that the checks below can tell that these survive
    // being kept, not just the description and code.
    recorder.OnStart = [](const char*) { throw COLerror("refused", 12, "Handler.cpp", 0x80000201); };
    const std::string text = "<a><b/>text<!--c--></a>";
    // The final flag is false: the error comes out of the call in which the handler failed,
    // without waiting for the end of the document.
    EXPECT_EQ(std::make_pair(std::string("refused"), 0x80000201u),
              failure([&] { recorder.parse(text.data(), static_cast<uint32_t>(text.size()), false); }));
    EXPECT_EQ(Events{"[a]"}, recorder.Events) << "nothing after the failing handler";
    // Later calls, with more data or with the final flag, throw the same error again.
    try {
        // Caught by hand because failure() returns only the description and code, while line and
        // file matter here.
        recorder.parse(" ", 1, false);
        FAIL() << "no error";
    } catch (const COLerror& error) {
        EXPECT_STREQ("refused", error.Description());
        EXPECT_EQ(12u, error.line());
        EXPECT_EQ("Handler.cpp", std::string(error.file().c_str()));
    }
    // The document was never finished, yet the kept error is thrown and not "no element found".
    EXPECT_EQ("refused", failure([&] { recorder.parse("", 0, true); }).first);
    EXPECT_EQ(Events{"[a]"}, recorder.Events);
}

TEST(XMLexpatParser, HandlerErrorKeptAcrossPiecesOfOneDocument) {
    XMLtestRecorder recorder;
    recorder.OnStart = [](const char* name) {
        if (std::string(name) == "b") {
            throw COLerror("no b", 0x80000500);
        }
    };
    // The piece ends inside the tag "<b", so no start event for b is due yet and this call must
    // succeed. The second piece completes the tag and sets off the handler.
    recorder.parse("<a><b", 5, false);
    EXPECT_EQ("no b", failure([&] { recorder.parse("/><c/></a>", 10, true); }).first);
    EXPECT_EQ((Events{"[a]", "[b]"}), recorder.Events);
}

TEST(XMLexpatParser, MalformedDocumentWinsOverHandlerErrorInTheSameCall) {
    XMLtestRecorder recorder;
    recorder.OnStart = [](const char*) { throw COLerror("refused", 0x80000201); };
    // The handler already fails at "<a>", but expat reads on through the piece and meets the wrong
    // end tag at column 5. That error is thrown first; the handler's own stays kept for the next
    // call.
    EXPECT_EQ("xml error on line 1 column 5. mismatched tag",
              failure([&] { recorder.parseInPieces("<a></b>", {}); }).first);
    EXPECT_EQ("refused", failure([&] { recorder.parse("", 0, true); }).first) << "a later call";
}

TEST(XMLexpatParser, OtherFailuresOfHandlersAreKeptToo) {
    XMLtestRecorder recorder;
    recorder.OnStart = [](const char*) { throw std::runtime_error("bad"); };
    const std::string pieces[] = {"<a><b/>", "</a>"};
    // Both pieces must throw, the second without its handler being run again. Catching
    // std::runtime_error shows that the exception keeps its type instead of becoming a COLerror.
    for (const std::string& piece : pieces) {
        try {
            recorder.parse(piece.data(), static_cast<uint32_t>(piece.size()), piece == "</a>");
            FAIL() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ("bad", error.what());
        }
    }
    EXPECT_EQ(Events{"[a]"}, recorder.Events);
}

TEST(XMLexpatParser, FreshParserAfterFreeParser) {
    XMLtestRecorder recorder;
    recorder.OnStart = [](const char*) { throw COLerror("refused", 0x80000201); };
    EXPECT_EQ("refused", failure([&] { recorder.parseInPieces("<a/>", {}); }).first);
    recorder.createParser();
    EXPECT_EQ("refused", failure([&] { recorder.parse("", 0, true); }).first)
        << "createParser on a live parser does nothing";
    // Freeing the parser is what ends the failed state; without a parser the current line is 0.
    recorder.freeParser();
    EXPECT_EQ(0u, recorder.currentLine());
    recorder.createParser();
    // The hook belongs to the recorder, not to the parser, so left in place it would refuse the
    // new document as well.
    recorder.OnStart = nullptr;
    recorder.Events.clear();
    recorder.parseInPieces("<b/>", {});
    EXPECT_EQ((Events{"[b]", "[/b]"}), recorder.Events);
}

TEST(XMLexpatParser, ParseWithoutParser) {
    XMLtestRecorder recorder;
    recorder.freeParser();
    expectPrecondition("pMember->Parser != nullptr", [&] { recorder.parse("<a/>", 4, true); });
}

TEST(XMLexpatParser, DocumentTypeDeclarationIsReported) {
    const std::string text = "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>";
    // An entity declared inside the document is expanded and arrives as ordinary text.
    EXPECT_EQ((Events{"!DOCTYPE a", "[a]", "{x}", "[/a]"}), eventsOf(text, {}));

    // By default nothing happens; a reader refuses such documents by throwing.
    class Refusing : public XMLtestRecorder {
    protected:
        // This replaces the recorder's own handler, so not even the "!DOCTYPE a" entry is made,
        // and the throw keeps the root element from being reported.
        void onStartDoctypeDeclaration(const char*) override { throw COLerror("no DOCTYPE", 0x80000201); }
    } refuser;
    EXPECT_EQ("no DOCTYPE", failure([&] { refuser.parseInPieces(text, {}); }).first);
    EXPECT_TRUE(refuser.Events.empty());
}

TEST(XMLexpatParser, ExternalEntitiesAreNeverLoaded) {
    // The brackets around the reference show that it adds nothing to the text and that parsing
    // carries on without an error: "[" and "]" arrive joined as "{[]}".
    const Events events = eventsOf("<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>[&e;]</a>", {});
    EXPECT_EQ((Events{"!DOCTYPE a", "[a]", "{[]}", "[/a]"}), events);
}
