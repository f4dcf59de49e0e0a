// DOMcomment.cpp - a comment.
#include "DOMcomment.h"

#include "COLerror.h"
#include "DOMescapingFilter.h"

#include <cstring>

namespace {
// Gives a comment node its name and type and writes the text that DOMcharacterData holds, after
// checking that XML can carry it.
const char CommentName[] = "#comment";
}

DOMcomment::DOMcomment(DOMnode* parent, DOMdocument* ownerDocument)
    : DOMcharacterData(parent, ownerDocument) {}

DOMcomment::~DOMcomment() = default;

COLstring DOMcomment::nodeName() const {
    static const COLstring Name(CommentName);
    return Name;
}

const char* DOMcomment::nodeNameCharacters(uint32_t& length) const {
    length = sizeof(CommentName) - 1;
    return CommentName;
}

uint32_t DOMcomment::nodeType() const { return CommentNode; }

void DOMcomment::write(COLostream& stream) const {
    uint32_t length = 0;
    const char* value = nodeValueCharacters(length);
    // The length test comes first because an empty value has no last byte to look at.
    const bool endsWithDash = length != 0 && value[length - 1] == '-';
    const bool holdsDashes = length >= 2 && memmem(value, length, "--", 2) != nullptr;
    // Checked ahead of the first writeBytes, so a refused comment leaves no half-written markup in
    // the stream. "a-b" passes, while "a--b" and "a-" are refused.
    if (endsWithDash || holdsDashes) {
        throw COLerror("The comment holds \"--\" or ends with \"-\", which XML does not allow.", __LINE__,
                       __FILE__, COL_ERROR_GENERAL);
    }
    writeBytes(stream, "<!--", 4);
    DOMescapingFilter::writeValue(*stream.sink(), DOMescapingFilter::Raw, value, length);
    writeBytes(stream, "-->", 3);
}
