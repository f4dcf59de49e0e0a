// XMLiosTagFilter.h - keeps the bytes of a tag name that are safe in XML.
//
// Letters, digits, "_" and "." pass; ":" and ";" become "_"; every other byte is dropped, and so
// is the excluded character, whatever the rest of the table says of it. The table belongs to the
// filter, since each filter has its own excluded character.
#pragma once

#include "XMLiosFilter.h"

class XMLiosTagFilter : public XMLiosFilter {
public:
    /// Drops the excluded character; writes into next (not owned; may be null until setNext).
    XMLiosTagFilter(char excluded, COLsink* next);
    ~XMLiosTagFilter() override;

    /// The previous excluded character gets its ordinary rule back; this one is dropped.
    virtual void setExcludedCharacter(char excluded);

private:
    /// The rules without an excluded character, built once.
    static const Table& nameTable();

    Table Rules;
    char Excluded;
};
