// COLostream.h - formatted output of texts and numbers into a sink.
//
//   COLstring text;
//   COLostream stream(text);
//   stream << "Port " << 2575 << ", flags " << hex << 255 << decimal << newline;
//
// Every message, log entry and error description of the system is built this way. The stream has
// no buffer of its own: each value reaches the sink at once. It keeps a number base (decimal or
// hexadecimal, until changed), a line end with an indentation written after it, and a small
// conversion buffer. A stream belongs to one thread at a time.
//
// COLcout, COLclog and COLcerr write to standard output, standard output again (the log goes with
// the ordinary output) and standard error. They exist before any static object that includes
// this header is built and stay usable until the process ends.
#pragma once

#include "COLsink.h"
#include "COLstring.h"

#include <cstdint>
#include <memory>

class COLostream;

/// A manipulator that carries a value; applied by writing it to a stream.
class COLostreamManip {
public:
    virtual ~COLostreamManip() = default;
    /// Applies the manipulator to the stream. Does nothing in the base.
    virtual void apply(COLostream&) const {}
};

/// A manipulator that calls a function with the stream and a value of T.
template <class T>
class COLostreamManip1 : public COLostreamManip {
public:
    using Function = COLostream& (*)(COLostream&, T);
    COLostreamManip1(Function function, T value) : pFunction(function), Value(value) {}
    void apply(COLostream& stream) const override { pFunction(stream, Value); }

private:
    Function pFunction;
    T Value;
};

class COLostream {
public:
    enum ENumberBase : uint32_t { Decimal = 10, Hexadecimal = 16 };

    /// Writes to the sink, which must outlive the stream; the stream never deletes it.
    explicit COLostream(COLsink& sink);
    /// Writes to the sink; with isSinkOwner the stream deletes it when done with it.
    COLostream(COLsink* sink, bool isSinkOwner);
    /// Deletes the sink when the stream owns it.
    virtual ~COLostream();

    COLostream(const COLostream&) = delete;
    COLostream& operator=(const COLostream&) = delete;

    /// Sets a fill character. Does nothing here; streams that pad override it.
    virtual void setfill(uint32_t character);

    /// Writes to the sink from now on. An owned previous sink is deleted (unless it is the new
    /// sink itself). Returns the previous sink, or null when it was deleted. Failed precondition
    /// "pSink != 0" for no sink.
    COLsink* setSink(COLsink* sink, bool isSinkOwner);
    /// As setSink(&sink, false).
    COLsink* setSink(COLsink& sink);
    /// The current sink.
    COLsink* sink() const;
    /// Whether the stream deletes its sink.
    bool isSinkOwner() const;
    /// Flushes the sink.
    void flush();

    /// Writes the line end followed by the indent content once per level.
    void newline();
    /// Sets the line end ("\n" at first); the service's logs use "\r\n".
    void setNewLine(const char* newLine);
    /// The line end.
    const char* getNewLine() const;
    /// Sets the text of one level of indentation (three blanks at first).
    void setIndentContent(const COLstring& content);
    /// The text of one level of indentation.
    const COLstring& indentContent() const;
    /// One level more.
    void indent();
    /// One level less; stays at 0.
    void unindent();
    /// Level 0.
    void resetIndent();
    void setCountOfIndent(uint32_t count);
    uint32_t countOfIndent() const;

    /// One byte.
    COLostream& operator<<(char character);
    COLostream& operator<<(unsigned char character);
    /// The bytes up to the zero byte; a null pointer writes nothing.
    COLostream& operator<<(const char* text);
    /// Every byte of the string, zero bytes included.
    COLostream& operator<<(const COLstring& text);
    /// Integers: decimal digits with a minus for negative values, or after hex upper-case
    /// hexadecimal digits of the value's bit pattern in its own width, without prefix or padding.
    COLostream& operator<<(int value);
    COLostream& operator<<(unsigned int value);
    COLostream& operator<<(long value);
    COLostream& operator<<(unsigned long value);
    COLostream& operator<<(short value);
    COLostream& operator<<(unsigned short value);
    COLostream& operator<<(long long value);
    COLostream& operator<<(unsigned long long value);
    /// Fixed point with six decimals ("%f"), whatever the base.
    COLostream& operator<<(float value);
    COLostream& operator<<(double value);
    /// "True" or "False".
    COLostream& operator<<(bool value);
    /// Calls the manipulator with the stream.
    COLostream& operator<<(COLostream& (*manipulator)(COLostream&));
    /// Writes nothing and does not call the function.
    COLostream& operator<<(COLostream& (*function)(COLostream&, int));
    /// Applies the manipulator object.
    COLostream& operator<<(const COLostreamManip& manipulator);

private:
    friend COLostream& hex(COLostream& stream);
    friend COLostream& decimal(COLostream& stream);

    ENumberBase numberBase() const;
    void setNumberBase(ENumberBase base);

    template <class Value>
    COLostream& writeNumber(int kind, Value value);

    struct COLostreamPrivate;
    std::unique_ptr<COLostreamPrivate> pMember;
};

/// Base 16 for the following integers.
COLostream& hex(COLostream& stream);
/// Base 10 for the following integers.
COLostream& decimal(COLostream& stream);
/// One level of indentation more.
COLostream& indent(COLostream& stream);
/// One level of indentation less.
COLostream& unindent(COLostream& stream);
/// Indentation level 0.
COLostream& reset_indent(COLostream& stream);
/// The stream's line end and indentation.
COLostream& newline(COLostream& stream);
/// Flushes the stream's sink.
COLostream& flush(COLostream& stream);

/// A manipulator that sets the indent content.
COLostreamManip1<COLstring> set_indent(const COLstring& content);
/// A manipulator that calls the stream's setfill with the character.
COLostreamManip1<char> setfill(char character);

/// Standard output.
extern COLostream& COLcout;
/// The process-wide log: standard output as well.
extern COLostream& COLclog;
/// Standard error.
extern COLostream& COLcerr;

/// Builds the three standard streams before the first static object of any file that includes
/// this header (one of these lives in each such file).
class COLostreamStandardInit {
public:
    COLostreamStandardInit();
};
static COLostreamStandardInit COLostreamStandardInitInstance;
