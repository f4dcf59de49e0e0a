// TREvariantType.h - the behaviour of one base type of TREvariant.
//
// One shared, stateless object per base type (TREvariantTypeNull ... TREvariantTypeBinary) knows
// how its values live in a variant's value word, what their default is, how they print and
// parse as text (the attribute values of every XML file the system writes), their binary form,
// how two of them compare and which visit operation they call. Only TREvariant calls them: when
// an operation runs, the variant already has this type. The objects are built on first use
// under the singleton creation lock and never destroyed, so they serve destructors run at exit.
#pragma once

#include "COLostream.h"
#include "COLstring.h"
#include "TREvariant.h"

#include <charconv>
#include <cstdint>
#include <type_traits>

class TREvariantType {
public:
    using EBaseType = TREvariantTypeEnum::EBaseType;

    virtual ~TREvariantType();

    /// The type object of a base type. Throws COLerror "Unknown Type" (code 0x80000100) for a
    /// number past the last base type.
    static const TREvariantType& get(EBaseType type);

    /// Gives a variant whose value word is 0 the type's default value. Types owned on the heap
    /// fail a precondition when the word is not 0.
    virtual void initValue(TREvariant& variant) const = 0;
    virtual EBaseType baseType() const = 0;
    /// The type's name, as simple types are registered under it ("integer").
    virtual const char* typeName() const = 0;
    /// The text form of the variant's value.
    virtual COLstring toString(const TREvariant& variant) const = 0;
    /// Parses the text into the variant's value. A refused text throws, code 0x80000100, and
    /// leaves the value as it was.
    virtual void fromString(TREvariant& variant, const COLstring& text) const = 0;
    /// The size of the binary form; 65535 for a longer value.
    virtual uint16_t binarySize(const TREvariant& variant) const = 0;
    /// Writes the binary form, little-endian.
    virtual void toBinary(const TREvariant& variant, COLsink& sink) const = 0;
    /// Reads the binary form. A source that ends too early throws "Unexpected end of binary
    /// data" (code 0x80000100) and leaves the value as it was.
    virtual void fromBinary(TREvariant& variant, COLsinkReading* reader) const = 0;
    /// Releases what the value owns and sets the value word to 0.
    virtual void clearValue(TREvariant& variant) const = 0;
    /// Copies the source's value into the target; both have this type.
    virtual void copyValue(TREvariant& target, const TREvariant& source) const = 0;
    /// 0 when equal, negative when a is less, positive when a is greater.
    virtual int32_t compare(const TREvariant& a, const TREvariant& b) const = 0;
    /// Whether the value equals the type's default value.
    virtual bool isDefault(const TREvariant& variant) const = 0;
    /// Calls the visitor's operation for this base type with the variant.
    virtual void accept(TREvariantVisitor& visitor, TREvariant& variant) const = 0;

protected:
    TREvariantType() = default;
    TREvariantType(const TREvariantType&) = delete;
    TREvariantType& operator=(const TREvariantType&) = delete;

    // The variant's value word and hooks, for the concrete types.

    static TREvariant::ValueWord& value(TREvariant& variant) { return variant.Value; }
    static const TREvariant::ValueWord& value(const TREvariant& variant) { return variant.Value; }
    static void onNewComplex(TREvariant& variant, TREinstanceComplex& instance) {
        variant.onNewComplex(instance);
    }
    static void onNewVector(TREvariant& variant, TREinstanceVector& instance) {
        variant.onNewVector(instance);
    }

    // Shared pieces of the concrete types.

    /// Failed precondition with the condition's text when the variant's word is not 0: a heap
    /// value is never created over another one.
    static void requireEmptyWord(const TREvariant& variant, const char* condition);
    /// The value printed: decimal integers, "%f" floating point (through a COLostream).
    template <class Number>
    static COLstring printed(Number number) {
        if constexpr (std::is_integral_v<Number>) {
            // Pages print a number per table cell: no stream and no format string for them.
            char digits[24];
            *std::to_chars(digits, digits + sizeof digits - 1, number).ptr = '\0';
            return COLstring(digits);
        } else {
            COLstring text;
            COLostream stream(text);
            stream << number;
            return text;
        }
    }
    /// The number at the start of the text: leading white space, an optional sign and the
    /// longest run of digits; 0 when there is none, and what follows is ignored. Saturates at the
    /// 64-bit range.
    static int64_t parseInteger(const COLstring& text);
    /// The same for a floating-point number (what the runtime's atof reads).
    static double parseFloating(const COLstring& text);
    /// -1, 0 or 1 by the order of a and b.
    template <class Number>
    static int32_t order(const Number& a, const Number& b) {
        return a < b ? -1 : (b < a ? 1 : 0);
    }
    /// -1 when a < b, 1 when b < a, else 0; a pair that involves a NaN gives -1.
    static int32_t orderFloating(double a, double b);
    /// Writes the number's bytes as they lie in memory (little-endian here).
    template <class Number>
    static void writeRaw(COLsink& sink, const Number& number) {
        sink.write(&number, sizeof number);
    }
    /// Reads exactly count bytes; a shorter source throws "Unexpected end of binary data".
    static void readExactly(COLsinkReading* reader, void* destination, uint32_t count);
    template <class Number>
    static Number readRaw(COLsinkReading* reader) {
        Number number;
        readExactly(reader, &number, sizeof number);
        return number;
    }
    /// A binary size that does not fit in 16 bits is given as 65535.
    static uint16_t saturatedSize(uint64_t size);
};
