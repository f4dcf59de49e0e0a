// DOMsink.cpp - a byte sink that parses the XML text written into it into a document.
#include "DOMsink.h"

#include "COLerror.h"
#include "DOMcdataSection.h"
#include "DOMcomment.h"
#include "DOMdocument.h"
#include "DOMelement.h"
#include "DOMtext.h"

#include <cstring>

class DOMsinkPrivate {
public:
    explicit DOMsinkPrivate(DOMdocument& document) : Document(document), pCurrent(&document) {}

    /// Copies a zero-terminated text into the store; its length comes back in length.
    const char* storeTerminated(const char* text, uint32_t& length) {
        length = static_cast<uint32_t>(std::strlen(text));
        return Document.buffer().store(text, length, true);
    }

    DOMdocument& Document;
    /// The node that receives new children.
    DOMnode* pCurrent;
    /// The text or CDATA node that receives character data; null between runs.
    DOMcharacterData* pPendingText = nullptr;
    bool Finished = false;
};

DOMsink::DOMsink(DOMdocument& document, uint32_t size) : pMember(new DOMsinkPrivate(document)) {
    document.buffer().reserve(size);
}

DOMsink::~DOMsink() = default;

uint32_t DOMsink::write(const void* data, uint32_t count) {
    createParser();
    parse(static_cast<const char*>(data), count, false);
    return count;
}

void DOMsink::flush() {
    if (pMember->Finished) {
        return;
    }
    createParser();
    parse(nullptr, 0, true);
    pMember->Finished = true;
}

void DOMsink::onStartElement(const char* name, const char** attributes) {
    DOMsinkPrivate& member = *pMember;
    member.pPendingText = nullptr;
    uint32_t length = 0;
    const char* stored = member.storeTerminated(name, length);
    auto* element = static_cast<DOMelement*>(member.pCurrent->appendChild(
        std::make_unique<DOMelement>(member.pCurrent, &member.Document, stored, length)));
    member.pCurrent = element;
    for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
        uint32_t nameLength = 0;
        const char* storedName = member.storeTerminated(pair[0], nameLength);
        uint32_t valueLength = 0;
        const char* storedValue = member.storeTerminated(pair[1], valueLength);
        element->addAttribute(storedName, nameLength, storedValue, valueLength);
    }
}

void DOMsink::onEndElement(const char*) {
    pMember->pPendingText = nullptr;
    pMember->pCurrent = pMember->pCurrent->parentNode();
}

void DOMsink::onCharacterData(const char* text, uint32_t length) {
    DOMsinkPrivate& member = *pMember;
    if (member.pPendingText == nullptr) {
        member.pPendingText = static_cast<DOMcharacterData*>(
            member.pCurrent->appendChild(std::make_unique<DOMtext>(member.pCurrent, &member.Document)));
    }
    DOMtextBuffer& buffer = member.Document.buffer();
    uint32_t runLength = 0;
    const char* run = member.pPendingText->nodeValueCharacters(runLength);
    if (runLength == 0) {
        member.pPendingText->setNodeValue(buffer.store(text, length, false), length);
        return;
    }
    // Nothing else is stored while a run lasts, so each piece lands right behind the last one,
    // unless the store had to start a new chunk and took the run along.
    const char* start = buffer.extend(run, runLength, text, length);
    if (start == run) {
        member.pPendingText->extendData(length);
    } else {
        member.pPendingText->setNodeValue(start, runLength + length);
    }
}

void DOMsink::onComment(const char* text) {
    DOMsinkPrivate& member = *pMember;
    member.pPendingText = nullptr;
    uint32_t length = 0;
    const char* stored = member.storeTerminated(text, length);
    member.pCurrent->appendChild(std::make_unique<DOMcomment>(member.pCurrent, &member.Document))
        ->setNodeValue(stored, length);
}

void DOMsink::onStartCdataSection() {
    DOMsinkPrivate& member = *pMember;
    member.pPendingText = static_cast<DOMcharacterData*>(
        member.pCurrent->appendChild(std::make_unique<DOMcdataSection>(member.pCurrent, &member.Document)));
}

void DOMsink::onEndCdataSection() { pMember->pPendingText = nullptr; }
