// TestWellFormedXml.h - whether a text is well-formed XML, judged by a bare expat parser.
#pragma once

#include <expat.h>

#include <string>

/// True when a plain expat parser takes the whole text as one document; otherwise false, with
/// expat's message and position in error when it is given.
inline bool isWellFormedXml(const std::string& xml, std::string* error = nullptr) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    const bool wellFormed =
        XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    if (!wellFormed && error != nullptr) {
        *error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " on line " +
                 std::to_string(XML_GetCurrentLineNumber(parser)) + " column " +
                 std::to_string(XML_GetCurrentColumnNumber(parser));
    }
    XML_ParserFree(parser);
    return wellFormed;
}
