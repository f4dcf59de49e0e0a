// KOVAformChecksTest.cpp - the field checks that every form uses, and their messages.
#include "KOVAformTestSupport.h"

#include <climits>

namespace {

// A form whose operations do nothing: the checks are the base's.
class CheckingForm : public KOVAformRenderer {
public:
    void addEntry() override {}
    void modifyEntry(uint32_t) override {}
    void deleteEntry(uint32_t) override {}
    void readAndCheckAdd() override {}
    void readAndCheckModify(uint32_t) override {}
    COLstring returnUrl() override { return "x.html"; }
};

// The empty string counts as digits, so this check alone does not refuse a missing value.
// checkInteger must report that case itself, as the next test shows with its "Required" message
// for "". Signs and blanks are refused wherever they stand.
TEST(KOVAformChecksTest, IsDigits) {
    const struct {
        const char* text;
        bool digits;
    } cases[] = {
        {"", true},    {"0", true},   {"0123456789", true}, {"12a", false},  {"-1", false},
        {" 1", false}, {"1 ", false}, {"+1", false},        {"\xB9", false}, // a byte above 0x7F
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KOVAformRenderer::isDigits(c.text), c.digits) << c.text;
    }
}

TEST(KOVAformChecksTest, EachCheckAddsItsMessageInItsPlace) {
    const std::string Required = "<b>L</b>: Required field has no value.";
    const std::string Invalid = "<b>L</b>: Invalid integer.";
    const std::string Port = "<b>L</b>: The port must be from 1 to 65535.";
    const std::string Control = "<b>L</b>: The value must not contain control characters.";
    const std::string Long = "<b>L</b>: The value must be at most 128 bytes long.";
    const std::string NotUtf8 = "<b>L</b>: The value must be UTF-8 text.";
    using Check = bool (*)(CheckingForm&, const COLstring&);
    // Lambdas without captures convert to plain function pointers, so one table can hold checks
    // whose own parameters differ.
    const Check Required_ = [](CheckingForm& form, const COLstring& value) {
        return form.checkRequired("L", value);
    };
    const Check Integer = [](CheckingForm& form, const COLstring& value) {
        return form.checkInteger("L", value);
    };
    const Check Port_ = [](CheckingForm& form, const COLstring& value) { return form.checkPort("L", value); };
    const Check Text = [](CheckingForm& form, const COLstring& value) { return form.checkText("L", value); };
    // The same check as Text but with a byte limit: 128 bytes pass and 129 fail. The length is
    // judged apart from the content, so 129 bytes followed by a carriage return give both
    // messages, the control character's first.
    const Check Name = [](CheckingForm& form, const COLstring& value) {
        return form.checkText("L", value, KOVAformRenderer::MaxNameBytes);
    };
    const struct {
        Check check;
        std::string value;
        std::string message; // empty: accepted
    } cases[] = {
        {Required_, "", Required},
        {Required_, "x", ""},
        {Integer, "", Required},
        {Integer, "12a", Invalid},
        {Integer, "-1", Invalid},
        {Integer, "4294967295", ""},
        {Integer, "0004294967295", ""},
        {Integer, "4294967296", Invalid}, // it wrapped
        {Integer, "99999999999999999999", Invalid},
        {Port_, "1", ""},
        {Port_, "65535", ""},
        {Port_, "0", Port},
        {Port_, "65536", Port},
        {Port_, "", Required},
        {Port_, "x", Invalid},
        {Text, "plain text, with blanks", ""},
        {Text, "a\nb", Control},
        {Text, std::string("a\x01", 2), Control},
        {Text, "a\x7F", Control},
        {Text, "pass\tword", Control}, // a TAB in a password too
        {Text, "caf\xC3\xA9", ""},
        {Text, "caf\xE9", NotUtf8}, // saved, it would come back as "caf\xC3\xA9"
        {Text, "caf\xC3", NotUtf8},
        {Text, "\xC3\xA9\xA9", NotUtf8},
        {Text, "\xF0\x9F\x98\x80", ""},
        {Name, std::string(128, 'n'), ""},
        {Name, std::string(129, 'n'), Long},
        {Name, std::string(129, 'n') + "\r", Control + "<br>" + Long},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Messages accumulate in a form, so each case needs a new one; otherwise the text of
        // earlier cases would stand before its own.
        CheckingForm form;
        // The length is given explicitly rather than found from a terminator, so the string takes
        // exactly the bytes of the case.
        const COLstring value(c.value.data(), 0, static_cast<uint32_t>(c.value.size()));
        const bool passed = c.check(form, value);
        EXPECT_EQ(str(form.errorText()), c.message);
        // The result and the message must agree: a check returns true exactly when it has added
        // nothing.
        EXPECT_EQ(passed, c.message.empty());
    }
}

// addError joins messages with a break tag and leaves their markup alone, as the bold label shows.
// Escaping happens only in messageValue, so a caller that quotes a posted value must pass it
// through there first.
TEST(KOVAformChecksTest, MessagesJoinAndQuoteValuesEscaped) {
    CheckingForm form;
    form.addError("one");
    form.addError(KOVAformRenderer::fieldMessage("Name", KOVAformRenderer::messageValue("<i>&\"'")));
    EXPECT_EQ(str(form.errorText()), "one<br><b>Name</b>: &lt;i&gt;&amp;&quot;&apos;");
    // A value without those bytes is quoted as it stands.
    EXPECT_EQ(str(KOVAformRenderer::messageValue("Lab 2")), "Lab 2");
}

// Reading stops at the first byte that is not a digit, so "17ab" gives 17 and "x" gives 0. A
// number too large for 32 bits stops at UINT_MAX instead of wrapping. The result cannot tell "x"
// from "0" or an overflow from 4294967295, so validity has to be checked separately.
TEST(KOVAformChecksTest, ReadUnsignedTakesTheLeadingDigits) {
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"", 0},
        {"x", 0},
        {"17", 17},
        {"17ab", 17},
        {"4294967295", UINT_MAX},
        {"99999999999999999999", UINT_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KOVAformRenderer::readUnsigned(c.text), c.value) << c.text;
    }
}

} // namespace
