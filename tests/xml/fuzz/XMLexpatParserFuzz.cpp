// XMLexpatParserFuzz.cpp - fuzz target: the expat wrapper and the XML text stream on any bytes.
//
// The first byte chooses a piece size. Two properties are checked on the rest:
// - parsed whole and parsed in pieces of that size, a document is accepted or refused alike, and
//   when accepted gives the same events; a refused one keeps failing on every later parse;
// - the same bytes written through XMLiosStream as an attribute value and as element text always
//   make a well-formed document (the writer refuses control bytes itself, so they are left out).
#include "XMLiosStream.h"
#include "XMLtestRecorder.h"

#include "COLerror.h"
#include "COLstring.h"
#include "TestWellFormedXml.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

/// The events of the text fed in pieces of the given size (0: whole); false when it was refused.
bool parse(const std::string& text, size_t piece, std::vector<std::string>& events) {
    XMLtestRecorder recorder;
    std::vector<size_t> cuts;
    for (size_t cut = piece; piece != 0 && cut < text.size(); cut += piece) {
        cuts.push_back(cut);
    }
    try {
        recorder.parseInPieces(text, cuts);
    } catch (const COLerror&) {
        // A refused document stays refused.
        try {
            recorder.parse("", 0, true);
        } catch (const COLerror&) {
            return false;
        }
        std::abort();
    }
    events = recorder.Events;
    return true;
}

void checkParsing(const std::string& text, size_t piece) {
    std::vector<std::string> whole;
    std::vector<std::string> pieces;
    const bool wholeAccepted = parse(text, 0, whole);
    const bool piecesAccepted = parse(text, piece, pieces);
    if (wholeAccepted != piecesAccepted || whole != pieces) {
        std::abort();
    }
}

void checkWriting(const std::string& bytes) {
    std::string value;
    for (char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r') {
            value += byte;
        }
    }
    COLstring out;
    {
        XMLiosStream xml('.', &out, false);
        xml << XMLstartTag << "Root";
        xml.attribute("Value", value.c_str());
        xml << XMLdata << value.c_str() << XMLendTag << "Root" << XMLflush;
    }
    if (!isWellFormedXml(std::string(out.c_str(), out.size()))) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t piece = data[0] % 17 + 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    checkParsing(text, piece);
    checkWriting(text);
    return 0;
}
