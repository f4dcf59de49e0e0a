// DOMcharacters.h - the bytes of a node's name or value, held elsewhere or in a string of its own.
//
// The document builder stores each text once, in the document's text buffer (DOMtextBuffer.h),
// and its nodes refer to those bytes by address and length. A text set later through the
// interface is kept as a COLstring of the node's own, and the node refers to that. Either way
// data() gives the bytes without copying them.
#pragma once

#include "COLstring.h"

#include <cstdint>

class DOMcharacters {
public:
    /// Empty.
    DOMcharacters() = default;
    /// A copy of the text, held as the node's own.
    explicit DOMcharacters(const COLstring& text) { assign(text); }
    /// Refers to length bytes at data, which must outlive this object and stay where they are.
    DOMcharacters(const char* data, uint32_t length) { refer(data, length); }

    DOMcharacters(const DOMcharacters&) = delete;
    DOMcharacters& operator=(const DOMcharacters&) = delete;

    /// Refers to length bytes at data (as the constructor); drops an own text.
    void refer(const char* data, uint32_t length);
    /// Keeps a copy of the text (sharing its buffer) and refers to it.
    void assign(const COLstring& text);
    /// Takes count more bytes of those that follow the referred ones. Only for bytes held
    /// elsewhere: failed precondition "!IsOwn" for an own text, whose end has nothing after it.
    void extend(uint32_t count);

    /// The bytes and their count; never null.
    const char* data(uint32_t& length) const {
        length = Length;
        return pData;
    }
    uint32_t length() const { return Length; }
    /// The bytes as a string (the own string itself when the text is held as one).
    COLstring toString() const;
    /// Whether the bytes equal those of the text, byte for byte.
    bool equals(const COLstring& text) const;

private:
    const char* pData = "";
    uint32_t Length = 0;
    /// The text of the node's own; pData points into it while IsOwn.
    COLstring Own;
    bool IsOwn = false;
};
