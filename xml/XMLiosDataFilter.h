// XMLiosDataFilter.h - escapes element text, and any text that goes into HTML.
//
// "&", "<", ">", the double quote and the apostrophe become entities; TAB, LF and CR become
// "&#x09;", "&#x0A;" and "&#x0D;"; UTF-8 as XMLiosFilter.h says; every other byte stays as it is.
// Callers that write a whole value through it call endValue() at its end.
#pragma once

#include "XMLiosFilter.h"

class XMLiosDataFilter : public XMLiosFilter {
public:
    /// Writes into next (not owned); without one, setNext must come before the first write.
    explicit XMLiosDataFilter(COLsink* next = nullptr);
    ~XMLiosDataFilter() override;

    /// The one table of all data filters, built on first use.
    static const Table& table();
};
