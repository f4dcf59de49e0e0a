// XMLexpatParser.cpp - the one place that drives the expat XML parser.
#include "XMLexpatParser.h"

#include "COLostream.h"

#include <climits>
#include <exception>
#include <expat.h>

class XMLexpatParserPrivate {
public:
    ~XMLexpatParserPrivate() { free(); }

    void free() {
        if (Parser != nullptr) {
            XML_ParserFree(Parser);
            Parser = nullptr;
        }
    }

    /// Calls the handler unless a failure is kept; keeps the handler's failure, whatever it is,
    /// so that nothing unwinds through expat's frames.
    template <class Handler>
    static void dispatch(void* userData, Handler handler) noexcept {
        auto* wrapper = static_cast<XMLexpatParser*>(userData);
        XMLexpatParserPrivate& member = *wrapper->pMember;
        if (member.PendingError) {
            return;
        }
        try {
            handler(*wrapper);
        } catch (...) {
            member.PendingError = std::current_exception();
        }
    }

    static void startElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
        dispatch(userData, [&](XMLexpatParser& parser) { parser.onStartElement(name, attributes); });
    }
    static void endElement(void* userData, const XML_Char* name) {
        dispatch(userData, [&](XMLexpatParser& parser) { parser.onEndElement(name); });
    }
    static void characterData(void* userData, const XML_Char* text, int length) {
        dispatch(userData, [&](XMLexpatParser& parser) {
            parser.onCharacterData(text, static_cast<uint32_t>(length));
        });
    }
    static void comment(void* userData, const XML_Char* text) {
        dispatch(userData, [&](XMLexpatParser& parser) { parser.onComment(text); });
    }
    static void startCdata(void* userData) {
        dispatch(userData, [](XMLexpatParser& parser) { parser.onStartCdataSection(); });
    }
    static void endCdata(void* userData) {
        dispatch(userData, [](XMLexpatParser& parser) { parser.onEndCdataSection(); });
    }
    static void startDoctype(void* userData, const XML_Char* name, const XML_Char*, const XML_Char*, int) {
        dispatch(userData, [&](XMLexpatParser& parser) { parser.onStartDoctypeDeclaration(name); });
    }

    void throwPendingError() const {
        if (!PendingError) {
            return;
        }
        try {
            std::rethrow_exception(PendingError);
        } catch (const COLerror& error) {
            // A copy each time: a caller that adds to the error it caught leaves the kept one alone.
            throw COLerror(error);
        }
    }

    XML_Parser Parser = nullptr;
    /// The first failure of a handler since the parser was made.
    std::exception_ptr PendingError;
};

XMLexpatParser::XMLexpatParser() : pMember(new XMLexpatParserPrivate) {}

XMLexpatParser::~XMLexpatParser() = default;

void XMLexpatParser::createParser() {
    if (pMember->Parser != nullptr) {
        return;
    }
    pMember->PendingError = nullptr;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        throw COLerror("Could not create the XML parser.", __LINE__, __FILE__, COL_ERROR_RESOURCE);
    }
    pMember->Parser = parser;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, XMLexpatParserPrivate::startElement, XMLexpatParserPrivate::endElement);
    XML_SetCharacterDataHandler(parser, XMLexpatParserPrivate::characterData);
    XML_SetCommentHandler(parser, XMLexpatParserPrivate::comment);
    XML_SetCdataSectionHandler(parser, XMLexpatParserPrivate::startCdata, XMLexpatParserPrivate::endCdata);
    XML_SetStartDoctypeDeclHandler(parser, XMLexpatParserPrivate::startDoctype);
}

void XMLexpatParser::freeParser() { pMember->free(); }

void XMLexpatParser::parse(const char* data, uint32_t length, bool isFinal) {
    COL_PRECONDITION(pMember->Parser != nullptr);
    // A document whose handler failed is given up: the later bytes need no parsing, and expat's
    // own complaints about them (a call after the final one, say) would hide the real failure.
    pMember->throwPendingError();
    // expat counts in int: a longer text goes in pieces, the last one carrying the final flag.
    for (;;) {
        const bool last = length <= static_cast<uint32_t>(INT_MAX);
        const int piece = last ? static_cast<int>(length) : INT_MAX;
        if (XML_Parse(pMember->Parser, data, piece, last && isFinal) == XML_STATUS_ERROR) {
            throw makeError(XML_ErrorString(XML_GetErrorCode(pMember->Parser)), currentLine(),
                            currentColumn());
        }
        if (last) {
            break;
        }
        data += piece;
        length -= static_cast<uint32_t>(piece);
    }
    pMember->throwPendingError();
}

uint32_t XMLexpatParser::currentLine() const {
    return pMember->Parser == nullptr ? 0 : static_cast<uint32_t>(XML_GetCurrentLineNumber(pMember->Parser));
}

uint32_t XMLexpatParser::currentColumn() const {
    return pMember->Parser == nullptr ? 0
                                      : static_cast<uint32_t>(XML_GetCurrentColumnNumber(pMember->Parser));
}

void XMLexpatParser::onComment(const char*) {}

void XMLexpatParser::onStartCdataSection() {}

void XMLexpatParser::onEndCdataSection() {}

void XMLexpatParser::onStartDoctypeDeclaration(const char*) {}

COLerror XMLexpatParser::makeError(const COLstring& message, uint32_t line, uint32_t column) const {
    COLstring text;
    COLostream stream(text);
    stream << "xml error on line " << line << " column " << column << ". " << message;
    return COLerror(text, ErrorCode);
}
