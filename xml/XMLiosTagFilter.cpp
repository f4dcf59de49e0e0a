// XMLiosTagFilter.cpp - keeps the bytes of a tag name that are safe in XML.
#include "XMLiosTagFilter.h"

// Each filter copies the shared name table and overwrites one entry with the drop rule, so
// changing the excluded character in one filter leaves the others alone.
const XMLiosFilter::Table& XMLiosTagFilter::nameTable() {
    static const Table Names = [] {
        Table table;
        table.fill(dropRule());
        for (unsigned char byte = '0'; byte <= '9'; ++byte) {
            table[byte] = copyRule();
        }
        for (unsigned char byte = 'A'; byte <= 'Z'; ++byte) {
            table[byte] = copyRule();
            table[byte + ('a' - 'A')] = copyRule();
        }
        table['_'] = copyRule();
        table['.'] = copyRule();
        table[':'] = textRule("_");
        table[';'] = textRule("_");
        return table;
    }();
    return Names;
}

XMLiosTagFilter::XMLiosTagFilter(char excluded, COLsink* next)
    : XMLiosFilter(&Rules, next), Rules(nameTable()), Excluded(excluded) {
    // The cast keeps a negative char from indexing outside the table.
    Rules[static_cast<unsigned char>(excluded)] = dropRule();
}

XMLiosTagFilter::~XMLiosTagFilter() = default;

void XMLiosTagFilter::setExcludedCharacter(char excluded) {
    // Restoring comes first, so that setting the same character again still drops it. Going from
    // '.' to ':' lets '.' pass again and drops ':' instead of writing "_".
    Rules[static_cast<unsigned char>(Excluded)] = nameTable()[static_cast<unsigned char>(Excluded)];
    Excluded = excluded;
    Rules[static_cast<unsigned char>(excluded)] = dropRule();
}
