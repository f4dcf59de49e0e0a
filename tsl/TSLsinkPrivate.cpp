// TSLsinkPrivate.cpp - the parser and handler stack behind TSLsink.
#include "TSLsinkPrivate.h"

#include "COLerror.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TREtypeComplex.h"
#include "TREtypeComplexMember.h"
#include "TSLdocument.h"
#include "TSLdocumentRoot.h"
#include "TSLdocumentTemplate.h"
#include "TSLdocumentText.h"

#include <cstring>

namespace {

// Names of the members this parser fills itself: newText adds items to the first, appendText grows
// the second. The first must be a list and the second simple, because both are cast without a
// check.
const COLstring ChildrenName("Children");
const COLstring ValueName("value");

/// Where a tag's record goes in a member: the member itself, or a new item at the end of a list.
TREinstance& slotIn(TREinstance& member) {
    // A list gains an item on each call, so repeated "case" tags pile up in order; a single member
    // is returned as it is, so a second tag of that name fills the same record.
    if (member.classType() == eVector) {
        return static_cast<TREinstanceVector&>(member).push_back();
    }
    return member;
}

bool isWhitespace(const char* text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n' && c != '\t' && c != ' ') {
            return false;
        }
    }
    return true;
}

} // namespace

TSLsinkPrivate::TSLsinkPrivate(TSLdocumentRoot& root, const COLstring& fileName)
    : Root(root), FileName(fileName) {}

// The file name decides the form; with one, the column is dropped.
COLerror TSLsinkPrivate::makeError(const COLstring& message, uint32_t line, uint32_t column) const {
    if (FileName.is_null()) {
        COLerror error = XMLexpatParser::makeError(message, line, column);
        error.setCode(TSL_ERROR_READ);
        return error;
    }
    return COLerror(message, line, FileName.c_str(), TSL_ERROR_IN_FILE);
}

void TSLsinkPrivate::onStartElement(const char* name, const char** attributes) {
    // Text gathered so far belongs before this tag, so it is handed out while the enclosing
    // handler is still on top.
    endText();
    if (Handlers.empty()) {
        // This bottom handler collects into the root template. A "template" root needs nothing
        // more; any other root goes through startChild and gets a second handler above it.
        Handlers.push_back({&Root.rootTemplate().instance(), nullptr, false});
        if (std::strcmp(name, TSLdocumentTemplate::typeName()) == 0) {
            return;
        }
    }
    startChild(name, attributes);
}

void TSLsinkPrivate::onEndElement(const char* name) {
    endText();
    if (Handlers.empty()) {
        return;
    }
    // Copied because pop_back destroys the original. A TSL element writes nothing at its end; a
    // literal one shares pElement with the handler below it, so "a<b>x</b>y" gives three texts:
    // "a", "<b>x" and "</b>y". newText cannot refuse here, since the start tag already placed a
    // text in the same element.
    const Handler ended = Handlers.back();
    Handlers.pop_back();
    if (!ended.Literal || Handlers.empty()) {
        return;
    }
    // The closing tag opens a text of its own; what follows it joins that text.
    TREinstanceComplex& text = newText(*ended.pElement);
    appendText(text, "</", 2);
    appendText(text, name, static_cast<uint32_t>(std::strlen(name)));
    appendText(text, ">", 1);
    Handlers.back().pCurrentText = &text;
}

void TSLsinkPrivate::onCharacterData(const char* text, uint32_t length) {
    // Only the first call of a run records the position; later calls just extend the run.
    if (Pending.empty()) {
        PendingLine = currentLine();
        PendingColumn = currentColumn();
    }
    Pending.append(text, length);
}

void TSLsinkPrivate::endText() {
    if (Pending.empty()) {
        return;
    }
    const std::string run = std::move(Pending);
    // A moved-from string has no guaranteed content, and the empty state is what marks the start
    // of the next run.
    Pending.clear();
    PieceLine = PendingLine;
    PieceColumn = PendingColumn;
    // expat hands a line feed over as a piece of its own: the rule sees the run the same way,
    // however the bytes came in.
    size_t at = 0;
    while (at < run.size()) {
        // "\n  Hi\n" splits into "\n", "  Hi" and "\n". With no text open the first is dropped,
        // the second opens a text with its indentation kept, and the third joins it. Each pass
        // takes at least one byte, so the loop ends and end - 1 is valid.
        const size_t feed = run.find('\n', at);
        const size_t end = feed == at ? at + 1 : (feed == std::string::npos ? run.size() : feed);
        characterPiece(run.data() + at, static_cast<uint32_t>(end - at));
        if (run[end - 1] == '\n') {
            ++PieceLine;
            PieceColumn = 0;
        } else {
            PieceColumn += static_cast<uint32_t>(end - at);
        }
        at = end;
    }
}

void TSLsinkPrivate::characterPiece(const char* text, uint32_t length) {
    if (Handlers.empty()) {
        return;
    }
    Handler& handler = Handlers.back();
    // Whitespace is judged only while no text is open; once one is, all pieces are appended.
    if (handler.pCurrentText == nullptr) {
        if (isWhitespace(text, length)) {
            return;
        }
        handler.pCurrentText = &newText(*handler.pElement);
    }
    appendText(*handler.pCurrentText, text, length);
}

void TSLsinkPrivate::startChild(const char* name, const char** attributes) {
    // This reference points into Handlers and is invalid after a push_back. Clearing its text
    // makes whatever follows the child open a new text, which keeps text and elements in document
    // order.
    Handler& parent = Handlers.back();
    parent.pCurrentText = nullptr;
    TREinstanceComplex* pChild = placeChild(*parent.pElement, name);
    if (pChild == nullptr) {
        writeLiteralTag(parent, name, attributes);
        return;
    }
    readAttributes(*pChild, name, attributes);
    // The content of a "text" element goes into its value.
    const bool isText = std::strcmp(pChild->type().name(), TSLdocumentText::typeName()) == 0;
    // Preset to itself, a "text" element skips the whitespace test, so even leading blanks are
    // kept.
    Handlers.push_back({pChild, isText ? pChild : nullptr, false});
    Root.setLine(*pChild, currentLine());
}

TREinstanceComplex* TSLsinkPrivate::placeChild(TREinstanceComplex& element, const char* name) {
    const COLstring memberName(name);
    TREinstanceComplex* pChild = nullptr;
    // A member's name wins over a registered type of the same name.
    if (element.hasMember(memberName)) {
        TREinstance& slot = slotIn(element.member(memberName));
        if (slot.classType() != eComplex) {
            throw COLerror(memberName + " is not a TSL type", TSL_ERROR_PLACEMENT);
        }
        pChild = static_cast<TREinstanceComplex*>(&slot);
    } else {
        TREtype* pNamed = TREtype::getType_(name);
        // A null result means literal markup, as for a tag whose name is no registered type.
        if (pNamed == nullptr || pNamed->classType() != eComplex) {
            return nullptr;
        }
        auto& named = static_cast<TREtypeComplex&>(*pNamed);
        TREtypeComplex& type = element.type();
        const uint16_t count = type.countOfMember();
        // The first member that fits takes the element, so the order in which a type declares its
        // members matters.
        for (uint16_t i = 0; i < count && pChild == nullptr; ++i) {
            TREtype& memberType = type.member(i).type();
            if (memberType.classType() != eComplex ||
                !named.isDerivedFrom(static_cast<TREtypeComplex&>(memberType))) {
                continue;
            }
            pChild = static_cast<TREinstanceComplex*>(&slotIn(element.member(i)));
            // The slot takes on the tag's own type before readAttributes looks for that type's
            // members.
            pChild->setType(named);
        }
        if (pChild == nullptr) {
            return nullptr;
        }
    }
    // The abstract base makes no element object: nothing could render it.
    if (&pChild->type() == &TSLdocument::type()) {
        throw COLerror(memberName + " is not a TSL type", TSL_ERROR_PLACEMENT);
    }
    return pChild;
}

void TSLsinkPrivate::readAttributes(TREinstanceComplex& child, const char* name, const char** attributes) {
    // The parser passes names and values alternately, ended by a null name.
    for (const char** a = attributes; *a != nullptr; a += 2) {
        const COLstring attribute(a[0]);
        if (!child.hasMember(attribute)) {
            continue;
        }
        TREinstance& member = child.member(attribute);
        if (member.classType() != eSimple) {
            throw COLerror(attribute + " is not an attribute of " + name, TSL_ERROR_PLACEMENT);
        }
        auto& value = static_cast<TREinstanceSimple&>(member);
        value.beforeWrite();
        value.value().fromString(COLstring(a[1]), value.type().baseType());
    }
}

void TSLsinkPrivate::writeLiteralTag(Handler& handler, const char* name, const char** attributes) {
    if (handler.pCurrentText == nullptr) {
        // If newText refuses the tag, the error reports this position rather than that of the last
        // text piece.
        PieceLine = currentLine();
        PieceColumn = currentColumn();
        handler.pCurrentText = &newText(*handler.pElement);
    }
    TREinstanceComplex& text = *handler.pCurrentText;
    appendText(text, "<", 1);
    appendText(text, name, static_cast<uint32_t>(std::strlen(name)));
    for (const char** a = attributes; *a != nullptr; a += 2) {
        appendText(text, " ", 1);
        appendText(text, a[0], static_cast<uint32_t>(std::strlen(a[0])));
        appendText(text, "=\"", 2);
        appendText(text, a[1], static_cast<uint32_t>(std::strlen(a[1])));
        appendText(text, "\"", 1);
    }
    // An empty tag such as "<br/>" is also written as "<br>", and its end event then adds "</br>".
    appendText(text, ">", 1);
    // The children of a literal element belong to the enclosing TSL element.
    Handlers.push_back({handler.pElement, &text, true});
}

TREinstanceComplex& TSLsinkPrivate::newText(TREinstanceComplex& element) {
    if (!element.hasMember(ChildrenName)) {
        throw makeError(COLstring(element.type().name()) + " cannot have a child element", PieceLine,
                        PieceColumn);
    }
    TREinstance& children = element.member(ChildrenName);
    auto& text = static_cast<TREinstanceComplex&>(static_cast<TREinstanceVector&>(children).push_back());
    // The new item needs its type before appendText can find "value" in it.
    text.setType(TSLdocumentText::type());
    return text;
}

void TSLsinkPrivate::appendText(TREinstanceComplex& text, const char* data, uint32_t length) {
    auto& value = static_cast<TREinstanceSimple&>(text.member(ValueName));
    value.beforeWrite();
    // Pieces are not null-terminated, so the length must be passed along.
    value.value().string().append(length, data);
}
