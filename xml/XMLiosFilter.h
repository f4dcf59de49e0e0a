// XMLiosFilter.h - a sink that writes each byte through a table of 256 rules into the next sink.
//
// The XML text stream writes tag names, attribute values and element text through the three
// kinds of filter (XMLiosTagFilter, XMLiosAttributeDataFilter, XMLiosDataFilter), which differ only
// in their table. One lookup per byte decides: the byte itself, nothing, a fixed replacement
// text, the blank rule of attribute values, or the UTF-8 rule of bytes 0x80 to 0xFF.
//
// Text is UTF-8. A well-formed UTF-8 sequence is copied unchanged, also when a write ends inside
// it and the next write completes it; any other byte from 0x80 to 0xFF is written as "&#xHH;".
// endValue() tells the filter that the value is over: a sequence still unfinished then is written
// as references. Characters that XML cannot carry (U+FFFE and U+FFFF) count as malformed.
//
// A filter belongs to one thread at a time; the shared tables are built once, thread-safely.
#pragma once

#include "COLattachedSink.h"
#include "COLsink.h"

#include <array>
#include <cstdint>

class XMLiosFilter : public COLsink, public COLattachedSink {
public:
    /// What a byte value becomes.
    enum class EAction : uint8_t {
        Copy,     ///< the byte itself
        Drop,     ///< nothing
        Replace,  ///< the rule's text
        Space,    ///< the rule's text (TAB, LF, CR), leaving the blank mark as it is
        Blank,    ///< the blank, or "&#x20;" while the blank mark is set; sets the mark
        HighByte, ///< copied within a well-formed UTF-8 sequence, else "&#xHH;"
    };
    struct Rule {
        EAction Action;
        const char* Text; ///< the replacement (Replace and Space)
        uint32_t Length;
    };
    using Table = std::array<Rule, 256>;

    /// Leaves the next sink alone; writes nothing (an unfinished sequence is lost unless
    /// endValue came first).
    ~XMLiosFilter() override;

    XMLiosFilter(const XMLiosFilter&) = delete;
    XMLiosFilter& operator=(const XMLiosFilter&) = delete;

    /// Writes the replacement of each byte, in order, into the next sink; returns count.
    /// Failed precondition "pNext != 0" when there is no next sink and something is to be written.
    uint32_t write(const void* data, uint32_t count) override;

    /// Ends the current value: an unfinished UTF-8 sequence is written as references, and a
    /// blank that follows starts afresh (is written as it is).
    void endValue();

    /// Whether every byte from 0x80 to 0xFF belongs to a well-formed UTF-8 sequence, so that
    /// the filter copies the text as it is.
    static bool isUtf8(const void* data, uint32_t count);

    /// "&#x" + the byte's two upper-case hexadecimal digits + ";", made once per process.
    static const char* reference(unsigned char byte);

protected:
    /// The filter writes by the table, which must outlive it (the derived class keeps it).
    XMLiosFilter(const Table* table, COLsink* next);

    /// Rules for building tables.
    static Rule copyRule() { return {EAction::Copy, nullptr, 0}; }
    static Rule dropRule() { return {EAction::Drop, nullptr, 0}; }
    static Rule textRule(const char* text);

    /// The escaping that attribute values and element text share: "&", "<" and both quotes as
    /// entities, TAB, LF and CR as references, bytes 0x80 to 0xFF by the UTF-8 rule, every other
    /// byte itself.
    static Table escapingTable();

private:
    void put(const void* data, uint32_t count);
    /// Continues a sequence left unfinished by the previous write with the first bytes of this
    /// one; returns how many of them it took.
    uint32_t continueSequence(const unsigned char* bytes, uint32_t count);

    const Table* pTable;
    /// The start of a UTF-8 sequence that the previous write left unfinished.
    unsigned char Sequence[4] = {};
    uint32_t SequenceLength = 0;
    /// The blank mark: the value so far ends with a blank, possibly followed by TAB, LF or CR.
    /// Any other byte clears it.
    bool AfterBlank = false;
};
