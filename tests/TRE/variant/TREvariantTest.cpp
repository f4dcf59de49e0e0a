// TREvariantTest.cpp - typing, assignment, comparison and instance transfer of variants.
#include "TREvariant.h"
#include "COLdateTime.h"
#include "COLsimpleBuffer.h"
#include "COLtestSupport.h"
#include "TREinstanceComplex.h"
#include "TREinstanceVector.h"
#include "TREvariantVisitor.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using E = TREvariantTypeEnum;

// Opens the protected parts and records the hooks.
class ProbeVariant : public TREvariant {
public:
    using TREvariant::destroyValue;
    using TREvariant::initType;
    using TREvariant::TREvariant;
    using TREvariant::operator=;

    // Both counts are set to 0 after the base constructor has finished, so they cover only hooks
    // that run on the complete probe.
    int NewComplexCount = 0;
    int NewVectorCount = 0;

protected:
    // The hooks only count. They leave the new instance as it is, so a probe holds the same value
    // as a plain variant would.
    void onNewComplex(TREinstanceComplex&) override { ++NewComplexCount; }
    void onNewVector(TREinstanceVector&) override { ++NewVectorCount; }
};

// A complex instance that counts its deletions.
class CountedComplex : public TREinstanceComplex {
public:
    // The counter belongs to the test and is held by reference, so it must outlive every instance.
    // The tests declare it before the variant, which is therefore destroyed first.
    explicit CountedComplex(int& deleted) : Deleted(deleted) {}
    // Being an override, this also runs when the instance is deleted through a pointer to
    // TREinstanceComplex, which is the type the variant hands back on detach.
    ~CountedComplex() override { ++Deleted; }

private:
    int& Deleted;
};

// Types a null variant through the accessor of the base type, through the const form or not.
void typeThroughAccessor(TREvariant& variant, E::EBaseType type, bool isConst) {
    // The const reference names the same object and only selects the const overloads. A null
    // variant takes on a type through either form, so the effect shows in the caller's variant.
    const TREvariant& view = variant;
    // The accessors are called only for their effect on the type. The casts to void drop the
    // results and give both branches of each conditional the same type.
    switch (type) {
    case E::eString:
        isConst ? (void)view.string() : (void)variant.string();
        break;
    case E::eBoolean:
        isConst ? (void)view.boolean() : (void)variant.boolean();
        break;
    case E::eTinyInteger:
        isConst ? (void)view.tinyInteger() : (void)variant.tinyInteger();
        break;
    case E::eSmallInteger:
        isConst ? (void)view.smallInteger() : (void)variant.smallInteger();
        break;
    case E::eInteger:
        isConst ? (void)view.integer() : (void)variant.integer();
        break;
    case E::eDateTime:
        isConst ? (void)view.dateTime() : (void)variant.dateTime();
        break;
    case E::eFloat:
        isConst ? (void)view.float_() : (void)variant.float_();
        break;
    case E::eInstanceComplex:
        isConst ? (void)view.complex() : (void)variant.complex();
        break;
    case E::eInstanceVector:
        isConst ? (void)view.vector() : (void)variant.vector();
        break;
    case E::eLargeInteger:
        isConst ? (void)view.largeInteger() : (void)variant.largeInteger();
        break;
    case E::eDouble:
        isConst ? (void)view.double_() : (void)variant.double_();
        break;
    case E::eBinary:
        isConst ? (void)view.binary() : (void)variant.binary();
        break;
    default:
        // FAIL returns from this helper only, and the calling test carries on. The null type ends
        // up here as well, because it has no case above.
        FAIL() << "no accessor for " << type;
    }
}

// Twelve of the thirteen base types. Null is left out because typeThroughAccessor has no accessor
// for it. A new base type needs an entry here and a case there.
const E::EBaseType TypedBaseTypes[] = {
    E::eString, E::eBoolean,         E::eTinyInteger,    E::eSmallInteger, E::eInteger, E::eDateTime,
    E::eFloat,  E::eInstanceComplex, E::eInstanceVector, E::eLargeInteger, E::eDouble,  E::eBinary};

std::string text(const TREvariant& variant) {
    // The string is kept in a local so that its characters live until they are copied. Passing the
    // size keeps zero bytes inside the text instead of stopping at the first one.
    const COLstring value = variant.toString();
    return std::string(value.c_str(), value.size());
}

} // namespace

TEST(TREvariant, NewVariantIsNull) {
    const TREvariant variant;
    EXPECT_EQ(E::eNull, variant.baseType());
    EXPECT_EQ("", text(variant));
    EXPECT_TRUE(variant.isDefault());
    // Two nulls are equal, whereas null against a value of another type compares as 1 in either
    // order (see CompareWithinAndAcrossTypes).
    EXPECT_EQ(0, variant.compare(TREvariant()));
    EXPECT_TRUE(variant == TREvariant());
}

TEST(TREvariant, AccessorsTypeANullVariantWithTheDefault) {
    for (bool isConst : {false, true}) {
        for (E::EBaseType type : TypedBaseTypes) {
            SCOPED_TRACE(std::string(TREvariant::typeName(type)) + (isConst ? " const" : ""));
            TREvariant variant;
            typeThroughAccessor(variant, type, isConst);
            EXPECT_EQ(type, variant.baseType());
            // Instances are never default; every other type starts at its default.
            EXPECT_EQ(type != E::eInstanceComplex && type != E::eInstanceVector, variant.isDefault());
        }
    }
}

// Runs each ordered pair of different types through both accessor forms, 12 * 11 * 2 = 264
// combinations. A variant that already has a type must neither convert its value nor adopt the
// requested type.
TEST(TREvariant, AccessorOfAnotherTypeThrowsAndChangesNothing) {
    for (bool isConst : {false, true}) {
        for (E::EBaseType held : TypedBaseTypes) {
            for (E::EBaseType asked : TypedBaseTypes) {
                if (held == asked) {
                    continue;
                }
                TREvariant variant;
                // The held type is always set through the non-const form, so isConst decides only
                // which form of the failing accessor is under test.
                typeThroughAccessor(variant, held, false);
                // An empty text means there is nothing to compare afterwards. That covers the two
                // instance types, and also a default string or binary, whose text is empty. For
                // these four the type check below has to suffice.
                const std::string before =
                    held == E::eInstanceComplex || held == E::eInstanceVector ? std::string() : text(variant);
                uint32_t code = 0;
                EXPECT_EQ(std::string("Incorrect type expected ") + TREvariant::typeName(asked) +
                              " but got " + TREvariant::typeName(held),
                          errorOf([&] { typeThroughAccessor(variant, asked, isConst); }, &code));
                EXPECT_EQ(0x80000100u, code);
                EXPECT_EQ(held, variant.baseType());
                if (!before.empty()) {
                    EXPECT_EQ(before, text(variant));
                }
            }
        }
    }
}

TEST(TREvariant, MismatchTextNamesRequestedTypeFirst) {
    TREvariant variant;
    // The first access turns the null variant into an integer with value 0, so the string access
    // that follows is a mismatch and not another first typing.
    EXPECT_EQ(0, variant.integer());
    EXPECT_EQ("Incorrect type expected string but got integer", errorOf([&] { variant.string(); }));
    EXPECT_EQ(0, variant.integer());

    // This local hides the helper function text, so the value is read through string() below. The
    // input "12" would be a valid integer, which shows that the refusal comes from the held type
    // and not from the characters.
    TREvariant text("abc");
    EXPECT_EQ("Incorrect type expected integer but got string",
              errorOf([&] { text.fromString("12", E::eInteger); }));
    EXPECT_EQ("abc", std::string(text.string().c_str()));
}

TEST(TREvariant, TypeNames) {
    // The position in this array is the numeric value of the base type, so the order must follow
    // the enumeration. The two instance types are named "complex" and "collection", and the
    // mismatch messages use these names too.
    const char* const names[] = {"null",         "string",   "boolean", "tinyInteger", "smallInteger",
                                 "integer",      "dateTime", "float",   "complex",     "collection",
                                 "largeInteger", "double",   "binary"};
    for (int32_t type = 0; type < 13; ++type) {
        EXPECT_STREQ(names[type], TREvariant::typeName(static_cast<E::EBaseType>(type)));
    }
}

TEST(TREvariant, UnknownBaseTypeIsRefused) {
    // One value just past the last type and one below the first, so that both ends of the range
    // check are exercised.
    const auto thirteen = static_cast<E::EBaseType>(13);
    const auto negative = static_cast<E::EBaseType>(-1);
    uint32_t code = 0;
    EXPECT_EQ("Unknown Type", errorOf([&] { TREvariant::typeName(thirteen); }, &code));
    EXPECT_EQ(0x80000100u, code);
    EXPECT_EQ("Unknown Type", errorOf([&] { TREvariant::typeName(negative); }));

    // A null variant accepts any known type, so an unknown one has to be refused before the
    // variant changes. Otherwise it would be left with a type that has no name.
    TREvariant null;
    EXPECT_EQ("Unknown Type", errorOf([&] { null.verifyType(thirteen); }));
    EXPECT_EQ(E::eNull, null.baseType());
    ProbeVariant probe;
    // initType is protected in TREvariant; the probe makes it callable, so its own check can be
    // tested apart from the one reached through verifyType.
    EXPECT_EQ("Unknown Type", errorOf([&] { probe.initType(thirteen); }));
    EXPECT_EQ(E::eNull, probe.baseType());
    TREvariant number(5);
    // The range check comes before the comparison with the held type: the error is "Unknown Type"
    // and not the mismatch text, although the variant holds an integer.
    EXPECT_EQ("Unknown Type", errorOf([&] { number.verifyType(thirteen); }));
    EXPECT_EQ(5, number.integer());
}

TEST(TREvariant, VerifyTypeOfNullKeepsNull) {
    TREvariant variant;
    // Asking for null is a real request. It passes on a null variant and leaves it null, but it is
    // a mismatch for a variant with a value and does not clear it.
    variant.verifyType(E::eNull);
    EXPECT_EQ(E::eNull, variant.baseType());
    EXPECT_EQ("Incorrect type expected null but got integer",
              errorOf([] { TREvariant(1).verifyType(E::eNull); }));
}

TEST(TREvariant, TypedConstructors) {
    COLsimpleBuffer bytes(2);
    bytes[0] = 0x0A;
    bytes[1] = 0xFF;
    struct Case {
        TREvariant Variant;
        E::EBaseType Type;
        const char* Text;
    };
    // Each row pairs a C++ argument type with the base type its constructor must choose. The shift
    // by 40 gives 1099511627776, which does not fit in 32 bits, and the date prints with the day
    // before the month.
    const Case cases[] = {
        {TREvariant("abc"), E::eString, "abc"},
        {TREvariant(COLstring("def")), E::eString, "def"},
        {TREvariant(-7), E::eInteger, "-7"},
        {TREvariant(int64_t{1} << 40), E::eLargeInteger, "1099511627776"},
        {TREvariant(true), E::eBoolean, "true"},
        {TREvariant(short{-300}), E::eSmallInteger, "-300"},
        {TREvariant(char{65}), E::eTinyInteger, "65"}, // a number, never the character
        {TREvariant(COLdateTime(2008, 3, 5, 14, 7, 9)), E::eDateTime, "05/03/2008 14:07:09"},
        {TREvariant(bytes), E::eBinary, "0AFF"},
        {TREvariant(1.5f), E::eFloat, "1.500000"},
        {TREvariant(-2.0), E::eDouble, "-2.000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Type, c.Variant.baseType()) << c.Text;
        EXPECT_EQ(c.Text, text(c.Variant));
    }
    bytes[0] = 0; // the variant copied the bytes
    // Index 8 is the row built from bytes. Inserting a row above it in the table means changing
    // this index.
    EXPECT_EQ("0AFF", text(cases[8].Variant));
}

TEST(TREvariant, CopyConstructorCopiesTypeAndValue) {
    const TREvariant original("shared");
    TREvariant copy(original);
    EXPECT_EQ(E::eString, copy.baseType());
    // The accessor returns a reference into the copy, so the append changes the copy in place. The
    // original must keep its own characters.
    copy.string() += "!";
    EXPECT_EQ("shared", text(original));
    EXPECT_EQ("shared!", text(copy));

    const TREvariant null;
    EXPECT_EQ(E::eNull, TREvariant(null).baseType());
}

TEST(TREvariant, AssignmentAcrossTypes) {
    TREvariant variant(42);
    // This local hides the helper, hence the qualified ::text call below.
    const TREvariant text("abc");
    variant = text;
    EXPECT_EQ(E::eString, variant.baseType());
    EXPECT_EQ("abc", ::text(variant));

    // Assignment replaces the held type along with the value. It never reports a mismatch here,
    // unlike an accessor or fromString on a variant that already has another type.
    variant = TREvariant(int64_t{-9});
    EXPECT_EQ(E::eLargeInteger, variant.baseType());
    EXPECT_EQ(-9, variant.largeInteger());

    variant = TREvariant(2.5);
    EXPECT_EQ(2.5, variant.double_());

    // Assigning a null variant is how a typed variant is made null again through the public
    // interface.
    variant = TREvariant();
    EXPECT_EQ(E::eNull, variant.baseType());
    EXPECT_TRUE(variant.isDefault());
}

TEST(TREvariant, AssignmentWithinOneType) {
    TREvariant variant(1);
    variant = TREvariant(2);
    EXPECT_EQ(2, variant.integer());
    TREvariant text("a");
    text = TREvariant("b");
    EXPECT_EQ("b", ::text(text));
}

TEST(TREvariant, SelfAssignmentChangesNothing) {
    TREvariant variant("keep");
    // The reference makes both sides the same object. An assignment that dropped the old value
    // before copying would lose the string here. The integer below covers a value without separate
    // storage.
    TREvariant& same = variant;
    variant = same;
    EXPECT_EQ("keep", text(variant));
    TREvariant number(3);
    TREvariant& sameNumber = number;
    number = sameNumber;
    EXPECT_EQ(3, number.integer());
}

TEST(TREvariant, AssigningAnInstanceCallsTheHookAndCopies) {
    // The target starts as an integer, so the assignment has to change its type and create a new
    // instance, which is when the hook runs.
    ProbeVariant target(5);
    TREvariant source;
    source.complex();
    target = source;
    EXPECT_EQ(E::eInstanceComplex, target.baseType());
    EXPECT_EQ(1, target.NewComplexCount);
    // Different addresses show that the instance itself was copied. Each variant owns its own, so
    // destroying one leaves the other intact.
    EXPECT_NE(&source.complex(), &target.complex());

    TREvariant vectorSource;
    vectorSource.vector();
    target = vectorSource;
    EXPECT_EQ(1, target.NewVectorCount);
    // Same type again: the held instance copies, no new instance.
    target = vectorSource;
    EXPECT_EQ(1, target.NewVectorCount);
}

TEST(TREvariant, HooksRunWhenAnAccessorCreatesTheInstance) {
    ProbeVariant variant;
    // Even the const accessor creates the instance on a null variant, so the hook runs although
    // the call goes through a const reference. The second access finds the instance in place and
    // the count stays at 1.
    const ProbeVariant& view = variant;
    view.complex();
    EXPECT_EQ(1, variant.NewComplexCount);
    variant.complex();
    EXPECT_EQ(1, variant.NewComplexCount);
    // Back to null first, because vector() on a variant that still holds a complex instance would
    // be a type mismatch.
    variant.destroyValue();
    EXPECT_EQ(E::eNull, variant.baseType());
    variant.vector();
    EXPECT_EQ(1, variant.NewVectorCount);
}

TEST(TREvariant, CompareWithinAndAcrossTypes) {
    const float nan = std::nanf("");
    struct Case {
        TREvariant A, B;
        int Sign; // the sign of A.compare(B)
        const char* Note;
    };
    // The four integer kinds compare by value across their widths. Any other mix of types in the
    // table gives 1 in both orders, so the result is no ordering for mixed types. NaN gives -1
    // even against itself and so never equals anything. For 2147483647 against -1 the true
    // difference is 2147483648, which would wrap to a negative 32-bit number.
    const Case cases[] = {
        {TREvariant(7), TREvariant(int64_t{7}), 0, "integer kinds meet"},
        {TREvariant(int64_t{7}), TREvariant(7), 0, "and the other way round"},
        {TREvariant(char{5}), TREvariant(short{5}), 0, "tiny and small"},
        {TREvariant(7), TREvariant(7.0f), 1, "integer against float"},
        {TREvariant(7.0f), TREvariant(7), 1, "float against integer"},
        {TREvariant(7.0f), TREvariant(7.0), 1, "float against double"},
        {TREvariant(true), TREvariant(1), 1, "booleans are no numbers"},
        {TREvariant(char{-1}), TREvariant(int64_t{1}), -1, "tiny -1 below large 1"},
        {TREvariant(int64_t{1}), TREvariant(char{-1}), 1, "large 1 above tiny -1"},
        {TREvariant(short{-2}), TREvariant(int64_t{-1}), -1, "small below large"},
        {TREvariant("1"), TREvariant(1), 1, "string against integer"},
        {TREvariant(1), TREvariant("1"), 1, "integer against string"},
        {TREvariant(), TREvariant(0), 1, "null against integer"},
        {TREvariant(0), TREvariant(), 1, "integer against null"},
        {TREvariant(2147483647), TREvariant(-1), 1, "no overflow in the difference"},
        {TREvariant(-2147483647 - 1), TREvariant(1), -1, "nor here"},
        {TREvariant(int64_t{INT64_MIN}), TREvariant(int64_t{INT64_MAX}), -1, "64-bit extremes"},
        {TREvariant(nan), TREvariant(nan), -1, "NaN"},
        {TREvariant(1.0f), TREvariant(nan), -1, "a number against NaN"},
        {TREvariant(std::nan("")), TREvariant(std::nan("")), -1, "NaN double"},
        {TREvariant(2.5), TREvariant(1.5), 1, "double"},
        {TREvariant(false), TREvariant(true), -1, "false below true"},
        {TREvariant(char{-128}), TREvariant(char{127}), -1, "tinyInteger"},
        {TREvariant(short{300}), TREvariant(short{-300}), 1, "smallInteger"},
        {TREvariant("abc"), TREvariant("abd"), -1, "strings byte-wise"},
        {TREvariant("B"), TREvariant("a"), -1, "case counts"},
        {TREvariant("same"), TREvariant("same"), 0, "equal strings"},
        {TREvariant(COLdateTime(2008, 3, 5, 0, 0, 0)), TREvariant(COLdateTime(2008, 3, 6, 0, 0, 0)), -1,
         "dates"},
        {TREvariant(COLdateTime()), TREvariant(COLdateTime()), 0, "null dates are equal"},
        {TREvariant(COLdateTime()), TREvariant(COLdateTime(2008, 3, 5, 0, 0, 0)), -1, "null date first"},
        {TREvariant(COLdateTime(2008, 13, 1, 0, 0, 0)), TREvariant(COLdateTime()), 1, "invalid after null"},
    };
    // Only the sign is compared, because the size of the result varies: tiny 1 against tiny 3
    // gives -2, for example.
    auto sign = [](int32_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Sign, sign(c.A.compare(c.B))) << c.Note;
        // Both operators must agree with compare: equal exactly when it returns 0. For NaN this
        // makes == false and != true.
        EXPECT_EQ(c.Sign == 0, c.A == c.B) << c.Note;
        EXPECT_EQ(c.Sign != 0, c.A != c.B) << c.Note;
    }
}

TEST(TREvariant, CompareResultsTheCallersSee) {
    EXPECT_EQ(-1, TREvariant(char{-1}).compare(TREvariant(int64_t{1})));
    EXPECT_EQ(1, TREvariant(int64_t{1}).compare(TREvariant(char{-1})));
    EXPECT_EQ(1, TREvariant(true).compare(TREvariant(false)));
    EXPECT_EQ(-2, TREvariant(char{1}).compare(TREvariant(char{3}))); // the exact difference
    // The types differ, so the result is 1 as for any such mix. The -1 for NaN applies only when
    // both sides have the same floating type.
    EXPECT_EQ(1, TREvariant(std::nan("")).compare(TREvariant(1)));
}

TEST(TREvariant, CompareBinaryAndInstances) {
    // a and b hold the same two bytes, and c holds these plus a third. Values of different length
    // give 1 in both directions, so the shorter one is not reported as smaller.
    COLsimpleBuffer a(2), b(2), c(3);
    a[0] = b[0] = c[0] = 1;
    a[1] = b[1] = c[1] = 2;
    c[2] = 3;
    EXPECT_EQ(0, TREvariant(a).compare(TREvariant(b)));
    EXPECT_EQ(1, TREvariant(a).compare(TREvariant(c)));
    EXPECT_EQ(1, TREvariant(c).compare(TREvariant(a)));

    TREvariant first, second, vector;
    first.complex();
    second.complex();
    vector.vector();
    // Two separate instances with nothing in them are equal, so the comparison does not go by
    // address. A complex instance against a vector is a type mix and gives 1 both ways.
    EXPECT_TRUE(first == second);
    EXPECT_EQ(1, first.compare(vector));
    EXPECT_EQ(1, vector.compare(first));
}

TEST(TREvariant, AttachComplexDeletesWhatItHeld) {
    int deleted = 0;
    TREvariant variant;
    // attachComplex takes ownership of the pointer. The test never deletes these instances itself
    // and only watches the counter.
    variant.attachComplex(new CountedComplex(deleted));
    EXPECT_EQ(E::eInstanceComplex, variant.baseType());
    variant.attachComplex(new CountedComplex(deleted));
    EXPECT_EQ(1, deleted);
    // The very instance it holds: nothing happens, nothing is freed.
    TREinstanceComplex* held = &variant.complex();
    variant.attachComplex(held);
    EXPECT_EQ(1, deleted);
    EXPECT_EQ(held, &variant.complex());
    // Assigning null destroys the remaining instance, the second of the two that were created, so
    // the count reaches 2.
    variant = TREvariant();
    EXPECT_EQ(2, deleted);
}

TEST(TREvariant, AttachReplacesAnyValueAndSkipsTheHook) {
    ProbeVariant variant("text");
    // Attaching works on a variant of any type and discards the old value, here a string, where
    // complex() would report a mismatch. The hooks stay silent because the caller supplied the
    // instance.
    variant.attachComplex(new TREinstanceComplex);
    EXPECT_EQ(E::eInstanceComplex, variant.baseType());
    EXPECT_EQ(0, variant.NewComplexCount);
    variant.attachVector(new TREinstanceVector);
    EXPECT_EQ(E::eInstanceVector, variant.baseType());
    EXPECT_EQ(0, variant.NewVectorCount);
    TREinstanceVector* held = &variant.vector();
    variant.attachVector(held);
    EXPECT_EQ(held, &variant.vector());
    // The first argument is the text of the failing condition, so renaming the parameter or
    // rewording the check means changing it here too.
    expectPrecondition("pInstance != 0", [&] { variant.attachVector(nullptr); });
    expectPrecondition("pInstance != 0", [&] { variant.attachComplex(nullptr); });
    // The null pointer must be refused before the held value is given up. The same vector is still
    // there, even after the attempt to attach a null complex instance.
    EXPECT_EQ(held, &variant.vector());
}

TEST(TREvariant, DetachHandsTheInstanceOver) {
    int deleted = 0;
    TREvariant variant;
    CountedComplex* instance = new CountedComplex(deleted);
    variant.attachComplex(instance);
    // Ownership goes back to the caller and the variant becomes null without deleting anything.
    // The count stays 0 until the test deletes the instance itself.
    TREinstanceComplex* detached = variant.detachComplex();
    EXPECT_EQ(instance, detached);
    EXPECT_EQ(E::eNull, variant.baseType());
    EXPECT_EQ(0, variant.integer()); // no error: the variant is null again
    EXPECT_EQ(0, deleted);
    delete detached;
    EXPECT_EQ(1, deleted);

    TREvariant vector;
    TREinstanceVector* held = &vector.vector();
    // The pointer taken before the detach is the one handed back and remains valid. The variant
    // can then be typed afresh as a string while the test still has the vector to free.
    EXPECT_EQ(held, vector.detachVector());
    EXPECT_EQ("", text(vector));
    EXPECT_EQ(0u, vector.string().size());
    delete held;
}

TEST(TREvariant, DetachOfNullOrAnotherType) {
    TREvariant null;
    // Unlike complex() and vector(), detaching from a null variant creates nothing: it returns a
    // null pointer and leaves the variant null.
    EXPECT_EQ(nullptr, null.detachComplex());
    EXPECT_EQ(nullptr, null.detachVector());
    EXPECT_EQ(E::eNull, null.baseType());
    TREvariant number(5);
    EXPECT_EQ("Incorrect type expected complex but got integer", errorOf([&] { number.detachComplex(); }));
    EXPECT_EQ("Incorrect type expected collection but got integer", errorOf([&] { number.detachVector(); }));
    EXPECT_EQ(5, number.integer());
}

namespace {

// Records which visit operation ran.
class RecordingVisitor : public TREvariantVisitor {
public:
    // The recorded words are the names that typeName returns, which lets the test compare them
    // directly. That is why the two instance visits record "complex" and "collection".
    std::vector<std::string> Calls;
    void visitBinary(TREvariant&) override { Calls.push_back("binary"); }
    void visitBoolean(TREvariant&) override { Calls.push_back("boolean"); }
    void visitDateTime(TREvariant&) override { Calls.push_back("dateTime"); }
    void visitDouble(TREvariant&) override { Calls.push_back("double"); }
    void visitFloat(TREvariant&) override { Calls.push_back("float"); }
    void visitInstanceComplex(TREvariant&) override { Calls.push_back("complex"); }
    void visitInstanceVector(TREvariant&) override { Calls.push_back("collection"); }
    void visitInteger(TREvariant&) override { Calls.push_back("integer"); }
    void visitLargeInteger(TREvariant&) override { Calls.push_back("largeInteger"); }
    void visitNull(TREvariant&) override { Calls.push_back("null"); }
    void visitSmallInteger(TREvariant&) override { Calls.push_back("smallInteger"); }
    void visitString(TREvariant&) override { Calls.push_back("string"); }
    void visitTinyInteger(TREvariant&) override { Calls.push_back("tinyInteger"); }
};

} // namespace

TEST(TREvariant, EachBaseTypeCallsItsOwnVisitOperation) {
    for (int32_t number = 0; number < 13; ++number) {
        const auto type = static_cast<E::EBaseType>(number);
        TREvariant variant;
        // For type 0 this leaves the variant null, so visitNull is covered by the same loop as the
        // other twelve.
        variant.verifyType(type);
        RecordingVisitor visitor;
        variant.accept(visitor);
        // This check must be fatal, because the next line reads element 0. It also catches a type
        // that calls two operations.
        ASSERT_EQ(1u, visitor.Calls.size());
        EXPECT_EQ(TREvariant::typeName(type), visitor.Calls[0]);
    }
}
