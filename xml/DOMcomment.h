// DOMcomment.h - a comment.
//
// Named "#comment". Written as "<!--", the value as it is, and "-->". XML allows no "--" inside
// a comment and no "-" at its end, and has no escape for them: a value that holds either fails
// the write (a parsed comment never does).
#pragma once

#include "DOMcharacterData.h"

class DOMcomment : public DOMcharacterData {
public:
    /// An empty comment.
    DOMcomment(DOMnode* parent, DOMdocument* ownerDocument);
    ~DOMcomment() override;

    COLstring nodeName() const override;
    const char* nodeNameCharacters(uint32_t& length) const override;
    /// CommentNode (2).
    uint32_t nodeType() const override;
    /// Fails with "The comment holds \"--\" or ends with \"-\", which XML does not allow." (code
    /// 0x80000100) before writing anything, for such a value.
    void write(COLostream& stream) const override;
};
