// DOMtestSupport.h - parsing, writing and describing document trees, for the xml tests.
#pragma once

#include "DOMattribute.h"
#include "DOMdocument.h"
#include "DOMnode.h"
#include "DOMsink.h"

#include <algorithm>
#include <string>

/// Parses text into document through a sink told to expect sizeGuess bytes, handing it pieces
/// of at most pieceSize bytes, then flushes it.
inline void parseInto(DOMdocument& document, const std::string& text, size_t pieceSize = std::string::npos,
                      uint32_t sizeGuess = 0xFFFFFFFF) {
    DOMsink sink(document, sizeGuess == 0xFFFFFFFF ? static_cast<uint32_t>(text.size()) : sizeGuess);
    for (size_t start = 0; start < text.size(); start += std::min(pieceSize, text.size() - start)) {
        const size_t length = std::min(pieceSize, text.size() - start);
        sink.write(text.data() + start, static_cast<uint32_t>(length));
    }
    sink.flush();
}

/// The node written as XML, with "\n" as line end.
inline std::string written(const DOMnode& node) {
    COLstring out;
    COLostream stream(out);
    stream << node;
    return std::string(out.c_str(), out.size());
}

inline std::string text(const COLstring& string) { return std::string(string.c_str(), string.size()); }

/// The tree as one line: each node's type and name, attributes in [], a value in quotes, children
/// in {}. Two trees with the same description hold the same nodes, names and values.
inline std::string describe(const DOMnode& node) {
    std::string line = std::to_string(node.nodeType()) + text(node.nodeName());
    for (uint32_t index = 0; index < node.countOfAttribute(); ++index) {
        const DOMattribute& attribute = *node.attribute(index);
        line += "[" + text(attribute.nodeName()) + "=" + text(attribute.nodeValue()) + "]";
    }
    uint32_t length = 0;
    if (node.nodeValueCharacters(length) != nullptr) {
        line += "'" + text(node.nodeValue()) + "'";
    }
    if (node.hasChildNodes()) {
        line += "{";
        for (uint32_t index = 0; index < node.countOfChild(); ++index) {
            line += (index == 0 ? "" : ",") + describe(*node.child(index));
        }
        line += "}";
    }
    return line;
}
