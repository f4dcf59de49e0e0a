// TREvariantTypeTest.cpp - the text and binary forms of the thirteen base types.
#include "TREvariantType.h"
#include "COLbinaryBuffer.h"
#include "COLdateTime.h"
#include "COLsimpleBuffer.h"
#include "COLsinkReading.h"
#include "COLtestSupport.h"
#include "TREvariant.h"

#include <string>
#include <vector>

namespace {

using E = TREvariantTypeEnum;

std::string text(const TREvariant& variant) {
    // Keeps the string alive while its characters are copied, and copies by size so that this
    // helper never shortens a text itself.
    const COLstring value = variant.toString();
    return std::string(value.c_str(), value.size());
}

// The variant with that type and that text read into it.
TREvariant parsed(E::EBaseType type, const char* input) {
    // Starting from null lets fromString set any type. A variant that already had another type
    // would refuse it.
    TREvariant variant;
    variant.fromString(input, type);
    return variant;
}

// Collects what a variant writes.
class ByteSink : public COLsink {
public:
    std::vector<uint8_t> Bytes;
    // Returns the full count to tell the writer that every byte was taken.
    uint32_t write(const void* data, uint32_t count) override {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        Bytes.insert(Bytes.end(), bytes, bytes + count);
        return count;
    }
};

std::vector<uint8_t> binaryForm(const TREvariant& variant) {
    ByteSink sink;
    variant.toBinary(sink);
    return sink.Bytes;
}

// A source that hands out the given bytes and then ends.
class ByteSource : public COLbinaryBuffer {
public:
    // The buffer starts empty and receives the bytes as a single chunk, so a reader meets the end
    // right after the last one.
    explicit ByteSource(const std::vector<uint8_t>& bytes) : COLbinaryBuffer(0u) {
        addChunk(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
};

} // namespace

TEST(TREvariantType, TextIsReadAndPrinted) {
    struct Case {
        E::EBaseType Type;
        const char* Input;
        const char* Printed;
    };
    // Tiny integers are range-checked, but small and plain integers keep only their low bits:
    // 65536 is 2^16, whose low 16 bits are 0. Saturation explains the two longest integers: 2^63-1
    // ends in 32 one bits and reads as -1, while -2^63 ends in 32 zero bits and reads as 0. An
    // impossible date raises no error and prints as "(invalid)".
    const Case cases[] = {
        {E::eString, "abc", "abc"},
        {E::eString, "", ""},
        {E::eNull, "ignored", ""},
        {E::eBoolean, "true", "true"},
        {E::eBoolean, "false", "false"},
        {E::eTinyInteger, "127", "127"},
        {E::eTinyInteger, "-128", "-128"},
        {E::eTinyInteger, "abc", "0"},     // no number reads as 0
        {E::eTinyInteger, " 42xyz", "42"}, // leading blanks skipped, the rest ignored
        {E::eTinyInteger, "+7", "7"},
        {E::eSmallInteger, "65535", "-1"}, // the low 16 bits, unchecked
        {E::eSmallInteger, "-5", "-5"},
        {E::eSmallInteger, "65536", "0"},
        {E::eInteger, "12", "12"},
        {E::eInteger, "\t-3 apples", "-3"},
        {E::eInteger, "", "0"},
        {E::eInteger, "4294967295", "-1"}, // the low 32 bits: unsigned fields read 4294967295
        {E::eInteger, "2147483648", "-2147483648"},
        {E::eInteger, "4294967296", "0"},
        {E::eInteger, "99999999999999999999", "-1"}, // saturates at 2^63-1 first
        {E::eInteger, "-99999999999999999999", "0"}, // and at -2^63
        {E::eLargeInteger, "9223372036854775807", "9223372036854775807"},
        {E::eLargeInteger, "99999999999999999999", "9223372036854775807"},
        {E::eLargeInteger, "-9223372036854775808", "-9223372036854775808"},
        {E::eLargeInteger, " -12x", "-12"},
        {E::eFloat, "3.5", "3.500000"},
        {E::eFloat, "-2", "-2.000000"},
        {E::eFloat, "abc", "0.000000"},
        {E::eFloat, "3.40282347e+38", "340282346638528859811704183484516925440.000000"},
        {E::eDouble, "1e39", "999999999999999939709166371603178586112.000000"}, // no range check
        {E::eDouble, "-0.25", "-0.250000"},
        {E::eDateTime, "05/03/2008 14:07:09", "05/03/2008 14:07:09"},
        {E::eDateTime, "5/3/2008 9:7:9", "05/03/2008 09:07:09"},
        {E::eDateTime, "05/03/2008", "05/03/2008 00:00:00"},
        {E::eDateTime, "05/03/2008    14:07:09", "05/03/2008 14:07:09"},
        {E::eDateTime, "<null>", "<null>"},
        {E::eDateTime, "31/02/2008 00:00:00", "(invalid)"},
        {E::eDateTime, "", "(invalid)"}, // every field 0
        {E::eDateTime, "<null> ", "(invalid)"},
        {E::eBinary, "0aff", "0AFF"},
        {E::eBinary, "", ""},
        {E::eBinary, "00Ab9f", "00AB9F"},
        {E::eInstanceComplex, nullptr, "COMPLEX"},
        {E::eInstanceVector, nullptr, "VECTOR"},
    };
    for (const Case& c : cases) {
        // The placeholder is needed because the instance rows have a null Input, and appending a
        // null pointer to a string is undefined.
        SCOPED_TRACE(std::string(TREvariant::typeName(c.Type)) + " " + (c.Input ? c.Input : "(none)"));
        TREvariant variant;
        // Instances cannot be read from text, so their rows only set the type and check the fixed
        // word that toString gives.
        if (c.Input) {
            variant.fromString(c.Input, c.Type);
        } else {
            variant.verifyType(c.Type);
        }
        EXPECT_EQ(c.Type, variant.baseType());
        EXPECT_EQ(c.Printed, text(variant));
    }
}

TEST(TREvariantType, ValuesThatTheTextFormsCarry) {
    EXPECT_EQ(3.5f, parsed(E::eFloat, "3.5").float_());
    EXPECT_EQ(-1, parsed(E::eSmallInteger, "65535").smallInteger());
    // The integer holds -1, and the cast to the unsigned type recovers the 4294967295 that was in
    // the text. Callers with unsigned fields can rely on this, and likewise for 65535 in 16 bits.
    EXPECT_EQ(4294967295u, static_cast<uint32_t>(parsed(E::eInteger, "4294967295").integer()));
    EXPECT_EQ(65535u, static_cast<uint16_t>(parsed(E::eSmallInteger, "65535").smallInteger()));
    EXPECT_TRUE(parsed(E::eDateTime, "<null>").dateTime().isNull());
    // Held by value, because the variant that parsed returns is gone at the end of this statement.
    const COLdateTime date = parsed(E::eDateTime, "5/3/2008 9:7:9").dateTime();
    EXPECT_EQ(2008, date.year());
    EXPECT_EQ(3, date.month());
    EXPECT_EQ(5, date.day());
    EXPECT_EQ(9, date.second());
    const COLsimpleBuffer bytes = parsed(E::eBinary, "0aff").binary();
    // Fatal on purpose, since the next lines index both bytes.
    ASSERT_EQ(2u, bytes.size());
    EXPECT_EQ(0x0A, bytes[0]);
    EXPECT_EQ(0xFF, bytes[1]);
    // The explicit count of 5 brings the zero byte and "cd" into the string. The helper copies by
    // size, so the cut after "ab" comes from toString.
    TREvariant withZero(COLstring("ab\0cd", 0, 5));
    EXPECT_EQ("ab", text(withZero)); // the text up to its first zero byte
}

TEST(TREvariantType, NullDateTimeSurvivesTextRoundTrip) {
    TREvariant date(COLdateTime(2008, 3, 5, 14, 7, 9));
    // Reading "<null>" replaces a real date with the null date. The variant keeps its date-time
    // type, so this differs from a null variant, whose text is empty.
    date.fromString("<null>", E::eDateTime);
    EXPECT_TRUE(date.dateTime().isNull());
    TREvariant copy;
    copy.fromString(date.toString(), E::eDateTime);
    EXPECT_TRUE(copy.dateTime().isNull());
    EXPECT_TRUE(copy.isDefault());
    EXPECT_EQ("<null>", text(TREvariant(COLdateTime())));
}

TEST(TREvariantType, RefusedTextsLeaveTheValue) {
    struct Case {
        TREvariant Start;
        E::EBaseType Type;
        const char* Input;
        std::string Error;
    };
    // The message shows the number after conversion, printed with six decimals, and not the
    // characters that were given. That is why the input "1e39" appears as this long figure.
    const std::string floatOverflow = "Overflow on String to Float Conversion for '"
                                      "999999999999999939709166371603178586112.000000'";
    // 4294967296 is 2^32 and its low 8 bits are 0, so the tiny integer check must look at the wide
    // number before narrowing it. In "01a@" the first byte is valid and the fault comes last,
    // which shows that the old bytes are not overwritten along the way. Booleans accept no leading
    // blank, although the numbers do.
    const Case cases[] = {
        {TREvariant(true), E::eBoolean, "True", "Unexpected Boolean string: True"},
        {TREvariant(true), E::eBoolean, " true", "Unexpected Boolean string:  true"},
        {TREvariant(true), E::eBoolean, "", "Unexpected Boolean string: "},
        {TREvariant(false), E::eBoolean, "1", "Unexpected Boolean string: 1"},
        {TREvariant(char{9}), E::eTinyInteger, "128", "OverFlow for COLint8 from 128"},
        {TREvariant(char{9}), E::eTinyInteger, "-129", "OverFlow for COLint8 from -129"},
        {TREvariant(char{9}), E::eTinyInteger, "4294967296", "OverFlow for COLint8 from 4294967296"},
        {TREvariant(1.25f), E::eFloat, "1e39", floatOverflow},
        {TREvariant(1.25f), E::eFloat, "-1e39",
         "Overflow on String to Float Conversion for '-"
         "999999999999999939709166371603178586112.000000'"},
        {TREvariant(1.25f), E::eFloat, "inf", "Overflow on String to Float Conversion for 'inf'"},
        {parsed(E::eBinary, "0102"), E::eBinary, "zz", "Invalid Hex Character: z"},
        {parsed(E::eBinary, "0102"), E::eBinary, "01a@", "Invalid Hex Character: @"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Input);
        // A fresh copy of the starting value, whose text before and after the failed read must
        // match.
        TREvariant variant(c.Start);
        const std::string before = text(variant);
        uint32_t code = 0;
        EXPECT_EQ(c.Error, errorOf([&] { variant.fromString(c.Input, c.Type); }, &code));
        EXPECT_EQ(0x80000100u, code);
        EXPECT_EQ(before, text(variant));
    }
}

TEST(TREvariantType, RefusedTextOnNullLeavesTheDefault) {
    TREvariant variant;
    EXPECT_EQ("Unexpected Boolean string: yes", errorOf([&] { variant.fromString("yes", E::eBoolean); }));
    // The type is set before the text is read. After the refusal the variant is therefore no
    // longer null but a boolean with its default, false.
    EXPECT_EQ(E::eBoolean, variant.baseType());
    EXPECT_FALSE(variant.boolean());
}

TEST(TREvariantType, OddHexLengthFailsBeforeAnythingChanges) {
    TREvariant variant = parsed(E::eBinary, "0aff");
    // Two characters make one byte, so three cannot be a whole value. This is reported as a failed
    // precondition, not through the coded error that a bad hex character gives.
    expectPrecondition("String.size() % 2 == 0", [&] { variant.fromString("abc", E::eBinary); });
    EXPECT_EQ("0AFF", text(variant));
}

TEST(TREvariantType, InstancesHaveNoTextOrBinaryForm) {
    struct Case {
        E::EBaseType Type;
        const char* FromString;
        const char* BinaryForm; // toBinary and fromBinary
    };
    const Case cases[] = {
        {E::eInstanceComplex, "InstanceComplex from String Not Available",
         "Incorrect data type(InstanceComplex)."},
        {E::eInstanceVector, "InstanceVector from String Not Available", "Incorrect data type."},
    };
    for (const Case& c : cases) {
        TREvariant variant;
        variant.verifyType(c.Type);
        uint32_t code = 0;
        // The type asked for is the one held, so the error concerns the missing text form and is
        // not a mismatch.
        EXPECT_EQ(c.FromString, errorOf([&] { variant.fromString("x", c.Type); }, &code));
        EXPECT_EQ(0x80000100u, code);
        EXPECT_EQ("Incorrect data type.", errorOf([&] { variant.binarySize(); }, &code));
        EXPECT_EQ(0x80000100u, code);
        ByteSink sink;
        EXPECT_EQ(c.BinaryForm, errorOf([&] { variant.toBinary(sink); }));
        // The source does hold bytes, so the error cannot come from running out of input.
        ByteSource source({1, 2, 3, 4});
        COLsinkReading reader(&source);
        EXPECT_EQ(c.BinaryForm, errorOf([&] { variant.fromBinary(&reader, c.Type); }));
        EXPECT_EQ(c.Type, variant.baseType());
    }
}

TEST(TREvariantType, BinaryForms) {
    COLsimpleBuffer bytes(2);
    bytes[0] = 0x0A;
    bytes[1] = 0xFF;
    struct Case {
        TREvariant Variant;
        std::vector<uint8_t> Bytes;
    };
    // Numbers are stored with the low byte first: 1.0f has the bits 3F800000 and is written as 00
    // 00 80 3F. A string ends with a zero byte and has no length, while binary data starts with a
    // four-byte length, so an empty one still takes four bytes. A null variant writes nothing.
    const Case cases[] = {
        {TREvariant(), {}},
        {TREvariant(1), {0x01, 0x00, 0x00, 0x00}},
        {TREvariant(-2), {0xFE, 0xFF, 0xFF, 0xFF}},
        {TREvariant("ab"), {0x61, 0x62, 0x00}},
        {TREvariant(""), {0x00}},
        {TREvariant(bytes), {0x02, 0x00, 0x00, 0x00, 0x0A, 0xFF}},
        {TREvariant(COLsimpleBuffer()), {0x00, 0x00, 0x00, 0x00}},
        {TREvariant(true), {0x01}},
        {TREvariant(false), {0x00}},
        {TREvariant(char{-1}), {0xFF}},
        {TREvariant(short{0x0102}), {0x02, 0x01}},
        {TREvariant(1.0f), {0x00, 0x00, 0x80, 0x3F}},
        {TREvariant(int64_t{0x0102030405060708}), {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {TREvariant(1.0), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
        {TREvariant(COLdateTime()), {0xFF, 0xFF, 0xFF, 0xFF}}, // a null date-time is -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TREvariant::typeName(c.Variant.baseType()));
        EXPECT_EQ(c.Bytes, binaryForm(c.Variant));
        // binarySize has to predict exactly what toBinary writes, terminator and length bytes
        // included.
        EXPECT_EQ(c.Bytes.size(), c.Variant.binarySize());
        // Read back into a new variant of the same type, the bytes give the same value.
        ByteSource source(c.Bytes);
        COLsinkReading reader(&source);
        TREvariant copy;
        copy.fromBinary(&reader, c.Variant.baseType());
        if (c.Variant.baseType() != E::eDateTime) {
            EXPECT_TRUE(copy == c.Variant);
        }
        // The reader must consume just the bytes of this value. If it took more or fewer, a value
        // stored behind it would be read from the wrong position.
        EXPECT_EQ(c.Bytes.size(), reader.countOfBytesRead());
    }
}

TEST(TREvariantType, DateTimeBinaryRoundTrip) {
    const TREvariant date(COLdateTime(2008, 3, 5, 14, 7, 9));
    ByteSource source(binaryForm(date));
    COLsinkReading reader(&source);
    TREvariant copy;
    copy.fromBinary(&reader, E::eDateTime);
    // Compared by its text, which shows the date and the time down to the second.
    EXPECT_EQ("05/03/2008 14:07:09", text(copy));
}

TEST(TREvariantType, BooleanReadsAnyNonZeroByteAsTrue) {
    ByteSource source({0x07});
    COLsinkReading reader(&source);
    TREvariant variant;
    variant.fromBinary(&reader, E::eBoolean);
    EXPECT_TRUE(variant.boolean());
    // The byte is not preserved: 07 is read as true, and true is written as 01.
    EXPECT_EQ(std::vector<uint8_t>{0x01}, binaryForm(variant));
}

TEST(TREvariantType, ShortBinaryInputLeavesTheValue) {
    struct Case {
        TREvariant Start;
        std::vector<uint8_t> Bytes;
    };
    // The rows stop inside a number, before a number, and inside binary data. In the last one the
    // length field announces 4294967295 bytes and only two follow, so a length must not be
    // believed until the bytes have arrived.
    const Case cases[] = {
        {TREvariant(5), {0x01, 0x02}},
        {TREvariant(int64_t{5}), {0x01}},
        {TREvariant(2.5), {}},
        {parsed(E::eBinary, "0102"), {0x05, 0x00, 0x00, 0x00, 0xAA}},       // two bytes of five
        {parsed(E::eBinary, "0102"), {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02}}, // a length that lies
    };
    for (const Case& c : cases) {
        TREvariant variant(c.Start);
        const std::string before = text(variant);
        ByteSource source(c.Bytes);
        COLsinkReading reader(&source);
        uint32_t code = 0;
        EXPECT_EQ("Unexpected end of binary data",
                  errorOf([&] { variant.fromBinary(&reader, variant.baseType()); }, &code));
        EXPECT_EQ(0x80000100u, code);
        // The new value may replace the old one only after the read has succeeded in full. A
        // partly read number or byte block must not show.
        EXPECT_EQ(before, text(variant));
    }
}

TEST(TREvariantType, BinaryOfLongValues) {
    // Longer than a 16-bit read and than the reader's chunk: the bytes come back whole.
    COLsimpleBuffer bytes(70000);
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        // The values run through all 256 bytes before they repeat, so a dropped or shifted block
        // would make the comparison below fail.
        bytes[i] = static_cast<unsigned char>(i * 7);
    }
    const TREvariant variant(bytes);
    // The full form takes 4 + 70000 = 70004 bytes, more than the 16-bit result can hold. Wrapping
    // would give 4468.
    EXPECT_EQ(0xFFFF, variant.binarySize()); // saturated, not wrapped
    ByteSource source(binaryForm(variant));
    COLsinkReading reader(&source);
    TREvariant copy;
    copy.fromBinary(&reader, E::eBinary);
    EXPECT_TRUE(copy == variant);

    EXPECT_EQ(0xFFFF, TREvariant(COLstring(70000, 'x')).binarySize());
    // The terminator counts: 65534 characters need 65535 bytes, which is exactly 0xFFFF, and 65533
    // need 0xFFFE. A result of 0xFFFF can therefore mean that size or anything larger.
    EXPECT_EQ(0xFFFF, TREvariant(COLstring(65534, 'x')).binarySize());
    EXPECT_EQ(0xFFFE, TREvariant(COLstring(65533, 'x')).binarySize());
}

TEST(TREvariantType, DefaultsAndIsDefault) {
    struct Case {
        E::EBaseType Type;
        const char* NonDefault; // a text that gives a value other than the default
    };
    // For binary the default is no bytes at all, so a single zero byte already counts as a value.
    // Null and the two instance types are left out because they cannot be given a value by text.
    const Case cases[] = {
        {E::eString, "x"},       {E::eBoolean, "true"},   {E::eTinyInteger, "1"},
        {E::eSmallInteger, "1"}, {E::eInteger, "1"},      {E::eDateTime, "05/03/2008 14:07:09"},
        {E::eFloat, "0.5"},      {E::eLargeInteger, "1"}, {E::eDouble, "0.5"},
        {E::eBinary, "00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TREvariant::typeName(c.Type));
        TREvariant variant;
        // Gives the null variant its type with the default value, and fromString then replaces the
        // value within the same type.
        variant.verifyType(c.Type);
        EXPECT_TRUE(variant.isDefault());
        variant.fromString(c.NonDefault, c.Type);
        EXPECT_FALSE(variant.isDefault());
    }
    // Negative zero has a different bit pattern but equals 0, so the check for the default goes by
    // value.
    EXPECT_TRUE(parsed(E::eFloat, "-0").isDefault());
}

TEST(TREvariantType, OneSharedObjectPerBaseType) {
    for (int32_t number = 0; number < 13; ++number) {
        const auto type = static_cast<E::EBaseType>(number);
        const TREvariantType& object = TREvariantType::get(type);
        // The addresses are compared, not the contents: a second call must return the very same
        // object, which lets all variants of a type share it.
        EXPECT_EQ(&object, &TREvariantType::get(type));
        EXPECT_EQ(type, object.baseType());
        EXPECT_STREQ(TREvariant::typeName(type), object.typeName());
    }
    // 13 is the first number past the last type. It must be refused with an error, since get
    // returns a reference and cannot signal failure with a null result.
    EXPECT_EQ("Unknown Type", errorOf([] { TREvariantType::get(static_cast<E::EBaseType>(13)); }));
}
