// DOMcdataSection.cpp - a CDATA section: element text that is written without escaping.
#include "DOMcdataSection.h"

#include "DOMescapingFilter.h"

#include <cstring>

namespace {
// Gives a CDATA node its name and type and writes the text that DOMcharacterData holds, cutting it
// into several sections where one could not carry it.
const char CdataSectionName[] = "#cdata-section";
}

DOMcdataSection::DOMcdataSection(DOMnode* parent, DOMdocument* ownerDocument)
    : DOMcharacterData(parent, ownerDocument) {}

DOMcdataSection::~DOMcdataSection() = default;

COLstring DOMcdataSection::nodeName() const {
    static const COLstring Name(CdataSectionName);
    return Name;
}

const char* DOMcdataSection::nodeNameCharacters(uint32_t& length) const {
    // The array's size counts the terminating zero, which is not part of the name.
    length = sizeof(CdataSectionName) - 1;
    return CdataSectionName;
}

uint32_t DOMcdataSection::nodeType() const { return CdataSectionNode; }

void DOMcdataSection::write(COLostream& stream) const {
    uint32_t length = 0;
    const char* value = nodeValueCharacters(length);
    COLsink& out = *stream.sink();
    writeBytes(stream, "<![CDATA[", 9);
    const char* end = value + length;
    const char* start = value;
    while (const void* found = memmem(start, static_cast<size_t>(end - start), "]]>", 3)) {
        // The cut falls after the two brackets, so neither piece holds the whole end mark. For
        // "a]]>b" the mark is found at 1 and the cut is at 3: "a]]" goes out here and ">b" goes
        // into the next section.
        const char* split = static_cast<const char*>(found) + 2;
        DOMescapingFilter::writeValue(out, DOMescapingFilter::Raw, start,
                                      static_cast<uint32_t>(split - start));
        writeBytes(stream, "]]><![CDATA[", 12);
        start = split;
    }
    // Writes what follows the last cut, or the whole value when there was none.
    DOMescapingFilter::writeValue(out, DOMescapingFilter::Raw, start, static_cast<uint32_t>(end - start));
    writeBytes(stream, "]]>", 3);
}
