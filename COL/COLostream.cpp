// COLostream.cpp - formatted output of texts and numbers into a sink.
#include "COLostream.h"

#include "COLcriticalSection.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "COLsingleton.h"
#include "COLsinkStandardErr.h"
#include "COLsinkStandardOut.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The values index the rows of the format table in numberFormat, so both must keep the same order.
// CountOfKind stays last because it sizes that table.
enum NumberKind {
    Int,
    UnsignedInt,
    Long,
    UnsignedLong,
    Short,
    UnsignedShort,
    Int64,
    UnsignedInt64,
    Float,
    CountOfKind
};

/// The runtime format of a kind of number in a base (16: hexadecimal, anything else decimal).
const char* numberFormat(int kind, uint32_t base) {
    // Constant data: nothing to build on first use, and still valid in destructors run at exit.
    // A long has 64 bits here, so it is printed in its own width like the 64-bit kinds.
    static constexpr const char* Formats[CountOfKind][2] = {
        {"%i", "%X"},   {"%u", "%X"},     {"%li", "%lX"},   {"%lu", "%lX"}, {"%hi", "%hX"},
        {"%hu", "%hX"}, {"%lli", "%llX"}, {"%llu", "%llX"}, {"%f", "%f"},
    };
    // Column 1 holds the hexadecimal formats. The Float row repeats "%f" there, so the number base
    // does not change how a float is printed.
    return Formats[kind][base == COLostream::Hexadecimal ? 1 : 0];
}

// Doubles are formatted in one shared buffer (their longest form is too long for a stream's own
// buffer), under the lock this singleton holds.
class GlobalFloat64CriticalSectionHolder {
public:
    virtual ~GlobalFloat64CriticalSectionHolder() = default;
    COLcriticalSection Section;
};

// The longest "%f" text of a finite double has a sign, 309 digits, the point and 6 decimals: 317
// characters plus the terminator, which fits.
char GlobalFloat64Buffer[512];

} // namespace

struct COLostream::COLostreamPrivate {
    static const uint32_t BufferSize = 100;

    COLostreamPrivate(COLsink* sink, bool isSinkOwner) : pSink(sink), IsSinkOwner(isSinkOwner) {}

    // Recomputes the cached text that newline() writes. It must run after each change to NewLine,
    // IndentContent or CountOfIndent, or the next line break uses the old layout. With the
    // defaults and a count of 2 the result is a line feed followed by six spaces.
    void rebuildNewLineWithIndent() {
        NewLineWithIndent = NewLine;
        for (uint32_t level = 0; level < CountOfIndent; ++level) {
            NewLineWithIndent += IndentContent;
        }
    }

    // Empty output stops here, so an empty string causes no call on the sink.
    void write(const char* data, uint32_t count) {
        if (count != 0) {
            pSink->write(data, count);
        }
    }

    ENumberBase NumberBase = Decimal;
    COLsink* pSink;
    COLstring NewLine = "\n";
    COLstring IndentContent = "   ";
    COLstring NewLineWithIndent = "\n";
    uint32_t CountOfIndent = 0;
    bool IsSinkOwner;
    // Scratch space for writeNumber, private to the stream. Even the largest float needs only 47
    // characters as "%f", so 100 bytes are enough; doubles go through GlobalFloat64Buffer instead.
    char Buffer[BufferSize] = {};
};

COLostream::COLostream(COLsink& sink) : COLostream(&sink, false) {}

COLostream::COLostream(COLsink* sink, bool isSinkOwner) : pMember(new COLostreamPrivate(sink, isSinkOwner)) {}

COLostream::~COLostream() {
    if (pMember->IsSinkOwner) {
        delete pMember->pSink;
    }
}

// The fill value is ignored, so the setfill manipulator leaves the output as it is.
void COLostream::setfill(uint32_t) {}

// Swaps the sink and tells the caller what became of the old one: an owned sink is deleted and
// null comes back, an unowned one is returned untouched. The null check comes first, before any
// state changes.
COLsink* COLostream::setSink(COLsink* sink, bool isSinkOwner) {
    COL_PRECONDITION_TEXT(sink != nullptr, "pSink != 0");
    COLsink* previous = pMember->pSink;
    // Passing the current sink again must not delete it, as it is about to be stored again. In
    // that case only the ownership flag changes and the same pointer is returned.
    if (pMember->IsSinkOwner && previous != sink) {
        delete previous;
        previous = nullptr;
    }
    pMember->pSink = sink;
    pMember->IsSinkOwner = isSinkOwner;
    return previous;
}

COLsink* COLostream::setSink(COLsink& sink) {
    return setSink(&sink, false);
}

COLsink* COLostream::sink() const {
    return pMember->pSink;
}

bool COLostream::isSinkOwner() const {
    return pMember->IsSinkOwner;
}

void COLostream::flush() {
    pMember->pSink->flush();
}

// The indentation is written together with the line break, ahead of the next text. A line feed
// inside a text passed to << gets no indentation.
void COLostream::newline() {
    pMember->write(pMember->NewLineWithIndent.c_str(), pMember->NewLineWithIndent.size());
}

void COLostream::setNewLine(const char* newLine) {
    pMember->NewLine = newLine;
    pMember->rebuildNewLineWithIndent();
}

const char* COLostream::getNewLine() const {
    return pMember->NewLine.c_str();
}

void COLostream::setIndentContent(const COLstring& content) {
    pMember->IndentContent = content;
    pMember->rebuildNewLineWithIndent();
}

const COLstring& COLostream::indentContent() const {
    return pMember->IndentContent;
}

void COLostream::indent() {
    setCountOfIndent(pMember->CountOfIndent + 1);
}

void COLostream::unindent() {
    // At level 0 a further unindent does nothing. Without this test the unsigned count would wrap
    // to 4294967295 and the rebuild would loop that many times.
    if (pMember->CountOfIndent > 0) {
        setCountOfIndent(pMember->CountOfIndent - 1);
    }
}

void COLostream::resetIndent() {
    setCountOfIndent(0);
}

// indent, unindent and resetIndent all go through here, which keeps the cached line break in step
// with the level.
void COLostream::setCountOfIndent(uint32_t count) {
    pMember->CountOfIndent = count;
    pMember->rebuildNewLineWithIndent();
}

uint32_t COLostream::countOfIndent() const {
    return pMember->CountOfIndent;
}

COLostream::ENumberBase COLostream::numberBase() const {
    return pMember->NumberBase;
}

void COLostream::setNumberBase(ENumberBase base) {
    pMember->NumberBase = base;
}

COLostream& COLostream::operator<<(char character) {
    pMember->write(&character, 1);
    return *this;
}

// Prints the byte as a character, not as a number: the value 65 comes out as "A".
COLostream& COLostream::operator<<(unsigned char character) {
    return *this << static_cast<char>(character);
}

COLostream& COLostream::operator<<(const char* text) {
    // A null text writes nothing. Otherwise the length runs to the first zero byte, whereas the
    // COLstring overload below goes by size().
    if (text) {
        pMember->write(text, static_cast<uint32_t>(std::strlen(text)));
    }
    return *this;
}

COLostream& COLostream::operator<<(const COLstring& text) {
    pMember->write(text.c_str(), text.size());
    return *this;
}

// The kind must match the type of value, because snprintf reads its argument purely by the format.
// The text is built in the stream's own buffer and then passed to the sink; 255 gives "255" in
// decimal and "FF" in hexadecimal.
template <class Value>
COLostream& COLostream::writeNumber(int kind, Value value) {
    const int CountOfChar = std::snprintf(pMember->Buffer, COLostreamPrivate::BufferSize,
                                          numberFormat(kind, pMember->NumberBase), value);
    // snprintf returns the length the full text needs without its terminator, or a negative number
    // on failure. A result equal to BufferSize therefore already means a cut text, hence the
    // strict comparison.
    COL_PRECONDITION_TEXT(CountOfChar >= 0 &&
                              static_cast<uint32_t>(CountOfChar) < COLostreamPrivate::BufferSize,
                          "CountOfChar < COLostreamPrivate::BufferSize");
    pMember->write(pMember->Buffer, static_cast<uint32_t>(CountOfChar));
    return *this;
}

COLostream& COLostream::operator<<(int value) {
    return writeNumber(Int, value);
}
COLostream& COLostream::operator<<(unsigned int value) {
    return writeNumber(UnsignedInt, value);
}
COLostream& COLostream::operator<<(long value) {
    return writeNumber(Long, value);
}
COLostream& COLostream::operator<<(unsigned long value) {
    return writeNumber(UnsignedLong, value);
}
// The variadic call promotes a short to int; the "h" formats narrow it back to its own width.
COLostream& COLostream::operator<<(short value) {
    return writeNumber(Short, value);
}
COLostream& COLostream::operator<<(unsigned short value) {
    return writeNumber(UnsignedShort, value);
}
COLostream& COLostream::operator<<(long long value) {
    return writeNumber(Int64, value);
}
COLostream& COLostream::operator<<(unsigned long long value) {
    return writeNumber(UnsignedInt64, value);
}
// Uses the stream's own buffer, so unlike the double overload it does not take the shared lock.
COLostream& COLostream::operator<<(float value) {
    return writeNumber(Float, static_cast<double>(value));
}

COLostream& COLostream::operator<<(double value) {
    GlobalFloat64CriticalSectionHolder& holder = COLsingleton<GlobalFloat64CriticalSectionHolder>::instance();
    // Held until the sink has taken the text: another thread's double would overwrite it.
    COLlocker locker(holder.Section, __FILE__, __LINE__);
    const int CountOfChar = std::snprintf(GlobalFloat64Buffer, sizeof GlobalFloat64Buffer, "%f", value);
    COL_PRECONDITION_TEXT(CountOfChar >= 0 && static_cast<size_t>(CountOfChar) < sizeof GlobalFloat64Buffer,
                          "CountOfChar < sizeof( GlobalFloat64Buffer )");
    // The sink runs while the shared lock is held, so a slow sink delays doubles written to other
    // streams too.
    pMember->write(GlobalFloat64Buffer, static_cast<uint32_t>(CountOfChar));
    return *this;
}

COLostream& COLostream::operator<<(bool value) {
    return *this << (value ? "True" : "False");
}

COLostream& COLostream::operator<<(COLostream& (*manipulator)(COLostream&)) {
    return manipulator(*this);
}

// Takes manipulators that want an int, but does not call them: the stream passes through
// unchanged.
COLostream& COLostream::operator<<(COLostream& (*)(COLostream&, int)) {
    return *this;
}

COLostream& COLostream::operator<<(const COLostreamManip& manipulator) {
    manipulator.apply(*this);
    return *this;
}

// The base stays in force until it is set again: << hex << 255 << decimal << 255 writes "FF255".
COLostream& hex(COLostream& stream) {
    stream.setNumberBase(COLostream::Hexadecimal);
    return stream;
}

COLostream& decimal(COLostream& stream) {
    stream.setNumberBase(COLostream::Decimal);
    return stream;
}

COLostream& indent(COLostream& stream) {
    stream.indent();
    return stream;
}

COLostream& unindent(COLostream& stream) {
    stream.unindent();
    return stream;
}

COLostream& reset_indent(COLostream& stream) {
    stream.resetIndent();
    return stream;
}

COLostream& newline(COLostream& stream) {
    stream.newline();
    return stream;
}

COLostream& flush(COLostream& stream) {
    stream.flush();
    return stream;
}

namespace {

COLostream& applySetIndent(COLostream& stream, COLstring content) {
    stream.setIndentContent(content);
    return stream;
}

COLostream& applySetfill(COLostream& stream, char character) {
    // Going through unsigned char keeps characters from 0x80 up in the range 128 to 255 instead of
    // sign-extending them to huge values.
    stream.setfill(static_cast<unsigned char>(character));
    return stream;
}

} // namespace

// Changes what one indent level consists of, not how many levels are active. The content is
// carried in the returned manipulator and applied when that is streamed.
COLostreamManip1<COLstring> set_indent(const COLstring& content) {
    return COLostreamManip1<COLstring>(applySetIndent, content);
}

COLostreamManip1<char> setfill(char character) {
    return COLostreamManip1<char>(applySetfill, character);
}

namespace {

// Storage that the compiler never constructs or destroys: the streams are built by the first
// COLostreamStandardInit and live until the process ends, so static objects of any file may use
// them while they are built and while they are destroyed.
union StandardStream {
    // Being constexpr, this makes the storage ready before any run-time initialisation, so no
    // later constructor run can overwrite a stream already built in it.
    constexpr StandardStream() : Unused() {}
    // Has to be written out because COLostream has a destructor of its own; the empty body leaves
    // the stream alive at exit.
    ~StandardStream() {}
    char Unused;
    COLostream Stream;
};

StandardStream StandardOut;
StandardStream StandardLog;
StandardStream StandardError;

// Static objects are built by one thread, before main.
bool StandardStreamsBuilt = false;

} // namespace

// Binding these references needs only the address of the storage. The streams behind them may be
// used only once a COLostreamStandardInit has been constructed.
COLostream& COLcout = StandardOut.Stream;
COLostream& COLclog = StandardLog.Stream;
COLostream& COLcerr = StandardError.Stream;

// The first object constructed builds all three streams, and later ones find the flag set and do
// nothing. Building twice would replace live streams and lose their sinks and settings.
COLostreamStandardInit::COLostreamStandardInit() {
    if (!StandardStreamsBuilt) {
        StandardStreamsBuilt = true;
        new (&StandardOut.Stream) COLostream(new COLsinkStandardOut, true);
        // COLclog gets a standard output sink like COLcout, but as a separate stream, so its
        // number base and indentation are independent.
        new (&StandardLog.Stream) COLostream(new COLsinkStandardOut, true);
        new (&StandardError.Stream) COLostream(new COLsinkStandardErr, true);
    }
}
