// DOMtext.h - a run of element text, whitespace between elements included.
//
// Named "#text". Written escaped as DOMescapingFilter.h says for text: "&", "<" and ">" as
// entities, everything else (quotes and whitespace) as it is.
#pragma once

#include "DOMcharacterData.h"

class DOMtext : public DOMcharacterData {
public:
    /// An empty text.
    DOMtext(DOMnode* parent, DOMdocument* ownerDocument);
    ~DOMtext() override;

    COLstring nodeName() const override;
    const char* nodeNameCharacters(uint32_t& length) const override;
    /// TextNode (5).
    uint32_t nodeType() const override;
    void write(COLostream& stream) const override;
};
