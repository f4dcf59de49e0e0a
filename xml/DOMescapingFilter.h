// DOMescapingFilter.h - writes the values of a document object model's nodes as XML text.
//
// A parsed document gives its values decoded ("&amp;" comes back as "&"), so writing them back
// as they are would break the file. Each kind of value has its own table:
// - Text: "&", "<" and ">" become entities; quotes, TAB, LF and CR stay as they are, so text and
//   whitespace come back as they were.
// - Attribute (in double quotes): "&", "<" and the double quote become entities, TAB, LF and CR
//   "&#x09;", "&#x0A;" and "&#x0D;" (written raw, a parser would turn them into blanks).
// - Raw (comments and CDATA sections): nothing is escaped.
// In every kind, UTF-8 is copied and any other byte from 0x80 to 0xFF is written as "&#xHH;"
// (XMLiosFilter.h), and a control byte other than TAB, LF and CR fails the write: XML cannot
// carry it, escaped or not.
#pragma once

#include "XMLiosFilter.h"

class DOMescapingFilter : public XMLiosFilter {
public:
    enum EKind { Text, Attribute, Raw };

    /// Writes the kind of value into next (not owned).
    DOMescapingFilter(EKind kind, COLsink* next);
    ~DOMescapingFilter() override;

    /// Fails with "The value holds the control byte 0xHH, which XML cannot carry." (code
    /// 0x80000100) before writing anything of a piece that holds one; otherwise as
    /// XMLiosFilter::write.
    uint32_t write(const void* data, uint32_t count) override;

    /// Writes one whole value of the kind into out, escaped as its table says.
    static void writeValue(COLsink& out, EKind kind, const char* data, uint32_t length);

    /// The table of a kind, built on first use.
    static const Table& table(EKind kind);
};
