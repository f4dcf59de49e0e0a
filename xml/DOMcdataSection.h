// DOMcdataSection.h - a CDATA section: element text that is written without escaping.
//
// Named "#cdata-section". Written as "<![CDATA[", the value as it is, and "]]>". A value that
// holds "]]>" (never a parsed one) would end the section early: the section is then closed after
// its "]]" and a new one opened for the ">", which a parser reads back as the same text.
#pragma once

#include "DOMcharacterData.h"

class DOMcdataSection : public DOMcharacterData {
public:
    /// An empty section.
    DOMcdataSection(DOMnode* parent, DOMdocument* ownerDocument);
    ~DOMcdataSection() override;

    COLstring nodeName() const override;
    const char* nodeNameCharacters(uint32_t& length) const override;
    /// CdataSectionNode (1).
    uint32_t nodeType() const override;
    void write(COLostream& stream) const override;
};
