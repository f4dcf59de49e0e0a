// COLerror.h - the one exception object of the system.
//
// Every failure is thrown as a COLerror: a description, the source file and line where it was
// raised, a 32-bit code and named parameters. Library code checks its contracts with COL_PRECONDITION and
// COL_POSTCONDITION, which throw "Failed  precondition:" (two blanks) followed by the condition's
// source text, with code 0x80000100, or "Failed  postcondition:" with 0x80000101.
#pragma once

#include "COLreference.h"
#include "COLstring.h"

#include <cstdint>
#include <memory>

class COLostream;

/// Codes of the foundation library.
enum : uint32_t {
    COL_ERROR_GENERAL = 0x80000100,       ///< general failure and failed precondition
    COL_ERROR_POSTCONDITION = 0x80000101, ///< failed postcondition
    COL_ERROR_RESOURCE = 0x80000500,      ///< out of memory, thread failures
    COL_ERROR_DATE_TIME = 0x80002000,     ///< a date-time field that cannot be extracted
};

class COLerror : public COLreference {
public:
    /// All four fields; the file may be null (no file).
    COLerror(const COLstring& description, uint32_t line, const char* file, uint32_t code);
    /// No file, line 0.
    COLerror(const COLstring& description, uint32_t code);
    COLerror(const COLerror& other);
    /// A copy of the other error with the given code in place of its own.
    COLerror(const COLerror& other, uint32_t code);
    ~COLerror() override;

    virtual COLerror& operator=(const COLerror& other);

    /// Prints the error, each line ended with the stream's newline:
    ///   Error Code: 0x<code in upper-case hexadecimal>
    ///   Description: <description>
    ///   Line: <line>            (these two only when the error has a file)
    ///   File: <file>
    /// followed by one "<key>: <value>" line per parameter. Leaves the stream in decimal.
    virtual void printOn(COLostream& stream) const;

    uint32_t Code() const;
    void setCode(uint32_t code);
    /// The description's text; never null.
    const char* Description() const;
    void setDescription(const COLstring& description);
    uint32_t line() const;
    COLstring file() const;

    /// Sets the named parameter's value, adding the parameter when the error lacks it.
    void setParameter(const COLstring& key, const COLstring& value);
    /// Sets the named parameter to the value's decimal text.
    void setParameter(const COLstring& key, uint32_t value);
    /// The named parameter's value, to read or change; a key the error lacks is added first
    /// with an empty value.
    COLstring& parameter(const COLstring& key);
    /// The number of parameters.
    uint32_t CountOfParameter() const;
    /// The key of the index-th parameter in the order the parameters were added. Failed
    /// precondition "Index < m_Size" past the count.
    const COLstring& key(uint32_t index) const;

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};

/// Prints the error with its printOn.
COLostream& operator<<(COLostream& stream, const COLerror& error);

/// Throws an error built from the calling thread's last system error: the text, then (when the
/// line is not 0xFFFFFFFF and the file is given) " on line <line> in <file> - ", then the
/// system's message for the error number, which is also the error's code.
[[noreturn]] void COLthrowSystemError(const char* text, uint32_t line, const char* file);

/// The operating system's message text for a system error number, with its CR LF; empty when
/// the system has no text for it.
COLstring COLformatWin32Error(long code);

/// The runtime library's message text for an errno value.
COLstring COLstrerror(int errnoValue);

/// Reports a fatal condition and ends the process with exit code 1. With a console the report
/// goes to COLclog:
///   FATAL EXIT CONDITION:
///   <condition> not true in <file> at <line>
///   <message>                 (only when there is one)
///   Enter to continue.
/// and, when standard input is a terminal, one character is read before the end. Without a
/// console the report is shown as a message box captioned "FATAL EXIT CONDITION". Throws the
/// failed precondition "pFunction != 0" when the message box cannot be bound.
[[noreturn]] void COLexitCondition(const char* condition, const char* file, uint32_t line,
                                   const char* message);

/// Throws the failed precondition (or postcondition) with the condition's text.
[[noreturn]] void COLthrowPrecondition(const char* condition, uint32_t line, const char* file);
[[noreturn]] void COLthrowPostcondition(const char* condition, uint32_t line, const char* file);

#define COL_PRECONDITION_TEXT(Condition, Text)                                                               \
    do {                                                                                                     \
        if (!(Condition))                                                                                    \
            COLthrowPrecondition(Text, __LINE__, __FILE__);                                                  \
    } while (0)
#define COL_PRECONDITION(Condition) COL_PRECONDITION_TEXT(Condition, #Condition)

#define COL_POSTCONDITION_TEXT(Condition, Text)                                                              \
    do {                                                                                                     \
        if (!(Condition))                                                                                    \
            COLthrowPostcondition(Text, __LINE__, __FILE__);                                                 \
    } while (0)
#define COL_POSTCONDITION(Condition) COL_POSTCONDITION_TEXT(Condition, #Condition)
