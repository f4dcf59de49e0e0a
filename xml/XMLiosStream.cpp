// XMLiosStream.cpp - writes XML text into a sink, escaping names and values as it goes.
#include "XMLiosStream.h"

#include "COLerror.h"
#include "XMLiosAttributeDataFilter.h"
#include "XMLiosDataFilter.h"
#include "XMLiosTagFilter.h"

#include <cstring>

// Manipulators set the state, and the state picks the filter that write() sends text through: tag
// names collect in pending, while text goes straight on to out. A tag is held back until the next
// manipulator runs completeTag(), which adds the brackets, so attribute() can still append to it.
// After XMLstartTag and "a", nothing reaches out until, say, XMLdata follows and "<a>" is written.
class XMLiosStreamPrivate {
public:
    enum EState { StartTag, EndTag, ElementText, AttributeValue };

    XMLiosStreamPrivate(char excluded, COLsink* out, bool ownsOut)
        : tagFilter(excluded, &pending), dataFilter(out), attributeFilter(out), out(out), ownsOut(ownsOut) {}
    virtual ~XMLiosStreamPrivate() = default;

    /// Ends the text written so far and writes the pending tag; then the manipulator goes on.
    void completeTag();
    /// Completes the pending tag and enters the state.
    void enter(EState next) {
        // The brackets are chosen by the old state, so this must come before the state changes; if
        // it throws, the old state stays.
        completeTag();
        state = next;
    }

    /// The tag being built: its filtered name and its attributes.
    COLstring pending;
    XMLiosTagFilter tagFilter;
    XMLiosDataFilter dataFilter;
    XMLiosAttributeDataFilter attributeFilter;
    COLsink* out;
    bool ownsOut;
    EState state = ElementText;
    const COLstring newline = "\r\n";
};

void XMLiosStreamPrivate::completeTag() {
    // Either text filter may hold a cut UTF-8 sequence, which has to come out ahead of the tag.
    // The tag filter drops bytes from 0x80 up, so it never holds one.
    dataFilter.endValue();
    attributeFilter.endValue();
    if (pending.is_null()) {
        return;
    }
    // The digit itself is lost: "1st" becomes "_st".
    if (pending[0] >= '0' && pending[0] <= '9') {
        pending[0u] = '_';
    }
    switch (state) {
    case StartTag:
        out->write("<", 1);
        break;
    case EndTag:
        out->write("</", 2);
        break;
    default:
        // Reached when attribute() filled pending in a text state. Since pending is not cleared,
        // the next manipulator fails too.
        throw COLerror("Invalid State", __LINE__, __FILE__, 0);
    }
    out->write(pending.c_str(), pending.size());
    out->write(">", 1);
    pending.clear();
}

XMLiosStream::XMLiosStream(char excluded, COLsink* out, bool ownsOut)
    : pMember(new XMLiosStreamPrivate(excluded, out, ownsOut)) {
    COL_PRECONDITION(out != nullptr);
}

XMLiosStream::~XMLiosStream() {
    // A sink that is not owned gets no flush here, so a tag still pending is lost unless a
    // manipulator was applied before.
    if (pMember->ownsOut) {
        try {
            XMLflush(*this);
        } catch (...) {
        }
        delete pMember->out;
    }
}

void XMLiosStream::write(const char* data, uint32_t count) {
    switch (pMember->state) {
    case XMLiosStreamPrivate::StartTag:
    case XMLiosStreamPrivate::EndTag:
        pMember->tagFilter.write(data, count);
        break;
    case XMLiosStreamPrivate::ElementText:
        pMember->dataFilter.write(data, count);
        break;
    case XMLiosStreamPrivate::AttributeValue:
        pMember->attributeFilter.write(data, count);
        break;
    }
}

XMLiosStream& XMLiosStream::operator<<(const char* text) {
    if (text != nullptr) {
        write(text, static_cast<uint32_t>(std::strlen(text)));
    }
    return *this;
}

XMLiosStream& XMLiosStream::operator<<(const COLstring& text) {
    write(text.c_str(), text.size());
    return *this;
}

XMLiosStream& XMLiosStream::operator<<(XMLiosStream& (*manipulator)(XMLiosStream&)) {
    return manipulator(*this);
}

void XMLiosStream::attribute(const char* name, const char* value) {
    COLstring& pending = pMember->pending;
    pending += " ";
    pending += name;
    pending += "=\"";
    // A local filter starts with no blank mark and leaves that of attributeFilter alone: "a", two
    // blanks and "b" become "a &#x20;b".
    XMLiosAttributeDataFilter filter(&pending);
    if (value != nullptr) {
        filter.write(value, static_cast<uint32_t>(std::strlen(value)));
    }
    filter.endValue();
    pending += "\"";
}

XMLiosStream& XMLstartTag(XMLiosStream& stream) {
    stream.pMember->enter(XMLiosStreamPrivate::StartTag);
    return stream;
}

XMLiosStream& XMLendTag(XMLiosStream& stream) {
    stream.pMember->enter(XMLiosStreamPrivate::EndTag);
    return stream;
}

XMLiosStream& XMLdata(XMLiosStream& stream) {
    stream.pMember->enter(XMLiosStreamPrivate::ElementText);
    return stream;
}

XMLiosStream& XMLattributeData(XMLiosStream& stream) {
    stream.pMember->enter(XMLiosStreamPrivate::AttributeValue);
    return stream;
}

XMLiosStream& XMLnewline(XMLiosStream& stream) {
    XMLiosStreamPrivate& member = *stream.pMember;
    member.completeTag();
    // Bypasses the data filter, which would turn the line end into "&#x0D;&#x0A;".
    member.out->write(member.newline.c_str(), member.newline.size());
    member.state = XMLiosStreamPrivate::ElementText;
    return stream;
}

XMLiosStream& XMLflush(XMLiosStream& stream) {
    // In a tag state, a name written after the flush begins a new tag of the same kind.
    stream.pMember->completeTag();
    stream.pMember->out->flush();
    return stream;
}
