// XMLiosAttributeDataFilter.h - escapes the value of an attribute in double quotes.
//
// "&", "<", the double quote and the apostrophe become entities; TAB, LF and CR become "&#x09;",
// "&#x0A;" and "&#x0D;" (a parser turns them, written raw, into blanks); a blank that follows a
// blank, with nothing but TAB, LF or CR between them, becomes "&#x20;", so runs of blanks survive
// a reader that collapses them; ">" stays as it is; UTF-8 as XMLiosFilter.h says. The blank rule
// holds within one value (endValue starts the next).
#pragma once

#include "XMLiosFilter.h"

class XMLiosAttributeDataFilter : public XMLiosFilter {
public:
    /// Writes into next (not owned; may be null until setNext).
    explicit XMLiosAttributeDataFilter(COLsink* next);
    ~XMLiosAttributeDataFilter() override;

    /// The one table of all attribute filters, built on first use.
    static const Table& table();
};
