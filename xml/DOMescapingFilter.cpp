// DOMescapingFilter.cpp - writes the values of a document object model's nodes as XML text.
#include "DOMescapingFilter.h"

#include "COLerror.h"
#include "COLostream.h"

// Chooses one of three byte tables by the kind of value and leaves the translation itself to the
// base class. The tables are static, so the pointer each filter passes down stays valid.
// writeValue is the one-shot path: it puts a filter in front of the sink, sends the value through
// the control byte check in write, and ends it.
DOMescapingFilter::DOMescapingFilter(EKind kind, COLsink* next) : XMLiosFilter(&table(kind), next) {}

DOMescapingFilter::~DOMescapingFilter() = default;

const XMLiosFilter::Table& DOMescapingFilter::table(EKind kind) {
    // The first call builds all three tables, whichever kind it asks for.
    static const Table TextRules = [] {
        Table rules = escapingTable();
        rules['>'] = textRule("&gt;");
        for (unsigned char byte : {'"', '\'', '\t', '\n', '\r'}) {
            rules[byte] = copyRule();
        }
        return rules;
    }();
    static const Table AttributeRules = [] {
        Table rules = escapingTable();
        rules['\''] = copyRule();
        return rules;
    }();
    static const Table RawRules = [] {
        Table rules = escapingTable();
        // The list omits '>', which therefore keeps the rule that escapingTable gives it.
        for (unsigned char byte : {'&', '<', '"', '\'', '\t', '\n', '\r'}) {
            rules[byte] = copyRule();
        }
        return rules;
    }();
    switch (kind) {
    case Text:
        return TextRules;
    case Attribute:
        return AttributeRules;
    default:
        return RawRules;
    }
}

uint32_t DOMescapingFilter::write(const void* data, uint32_t count) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The whole piece is scanned before a byte is passed on, so a bad last byte still stops the
    // first one.
    for (uint32_t index = 0; index < count; ++index) {
        const unsigned char byte = bytes[index];
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            COLstring text;
            COLostream stream(text);
            // Byte 1 needs the added zero to read 0x01.
            stream << "The value holds the control byte 0x" << hex << (byte < 0x10 ? "0" : "")
                   << static_cast<unsigned>(byte) << ", which XML cannot carry.";
            throw COLerror(text, __LINE__, __FILE__, COL_ERROR_GENERAL);
        }
    }
    return XMLiosFilter::write(data, count);
}

void DOMescapingFilter::writeValue(COLsink& out, EKind kind, const char* data, uint32_t length) {
    DOMescapingFilter filter(kind, &out);
    filter.write(data, length);
    filter.endValue();
}
