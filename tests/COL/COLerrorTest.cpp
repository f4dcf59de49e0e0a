// Tests of the error object, the contract checks and the system-error helpers.
#include "COLerror.h"
#include "PLTerror.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

// Pins down the error object, the contract macros that throw it, and the helpers that turn a
// system error number into text. The contract checks call FAIL() right after the throwing line, so
// a missing throw is reported there. System errors go through systemError(), which hands back what
// was thrown.
TEST(COLerror, FieldsOfEachConstructionForm) {
    COLerror full("something failed", 42, "COL/here.cpp", 7);
    EXPECT_STREQ("something failed", full.Description());
    EXPECT_EQ(42u, full.line());
    EXPECT_STREQ("COL/here.cpp", full.file().c_str());
    EXPECT_EQ(7u, full.Code());

    COLerror brief("short", 0x80000500);
    EXPECT_EQ(0u, brief.line());
    EXPECT_TRUE(brief.file().is_null());
    EXPECT_EQ(0x80000500u, brief.Code());

    COLerror copy(full);
    EXPECT_STREQ("something failed", copy.Description());
    EXPECT_EQ(42u, copy.line());
    EXPECT_EQ(7u, copy.Code());

    COLerror recoded(full, 99);
    EXPECT_EQ(99u, recoded.Code());
    EXPECT_STREQ("COL/here.cpp", recoded.file().c_str());

    brief = full;
    EXPECT_STREQ("something failed", brief.Description());
    EXPECT_EQ(7u, brief.Code());

    brief.setCode(3);
    brief.setDescription("changed");
    EXPECT_EQ(3u, brief.Code());
    EXPECT_STREQ("changed", brief.Description());
    // brief was assigned from full, so changing the target must leave the source's text alone.
    EXPECT_STREQ("something failed", full.Description());
}

TEST(COLerror, EmptyDescriptionIsNeverNull) {
    COLerror e(COLstring(), 1);
    ASSERT_NE(nullptr, e.Description());
    EXPECT_STREQ("", e.Description());
}

TEST(COLerror, ContractChecks) {
    try {
        // The macro puts the expression's source text in the description, so these two names are
        // part of the expected string.
        const int Index = 3, m_Size = 2;
        COL_PRECONDITION(Index < m_Size);
        FAIL();
    } catch (const COLerror& e) {
        EXPECT_STREQ("Failed  precondition:Index < m_Size", e.Description());
        EXPECT_EQ(0x80000100u, e.Code());
        EXPECT_STREQ("tests/COL/COLerrorTest.cpp", e.file().c_str());
        EXPECT_NE(0u, e.line());
    }
    try {
        COL_POSTCONDITION_TEXT(false, "Result != 0");
        FAIL();
    } catch (const COLerror& e) {
        EXPECT_STREQ("Failed  postcondition:Result != 0", e.Description());
        EXPECT_EQ(0x80000101u, e.Code());
    }
}

namespace {

// The last error must be set before the throw, because COLthrowSystemError gets its code from
// there and not from an argument. If nothing is thrown, code 0 comes back and fails the caller's
// check for 5.
COLerror systemError(const char* text, uint32_t line, const char* file, uint32_t lastError) {
    PLTsetLastError(lastError);
    try {
        COLthrowSystemError(text, line, file);
    } catch (const COLerror& e) {
        return e;
    }
    return COLerror("not thrown", 0);
}

} // namespace

TEST(COLerror, SystemErrors) {
    const std::string denied = "Access is denied.\r\n";
    struct Case {
        const char* text;
        uint32_t line;
        const char* file;
        std::string description;
    } cases[] = {
        {"Unable to load library: x.so", 62, "COL/COLdll.cpp",
         "Unable to load library: x.so on line 62 in COL/COLdll.cpp - " + denied},
        {"No place", 0xFFFFFFFF, "COL/COLdll.cpp", "No place" + denied},
        {"No file", 12, nullptr, "No file" + denied},
        {nullptr, 5, "f.cpp", " on line 5 in f.cpp - " + denied},
    };
    for (const Case& c : cases) {
        COLerror e = systemError(c.text, c.line, c.file, 5);
        EXPECT_EQ(c.description, e.Description());
        EXPECT_EQ(5u, e.Code()); // the system's number, not a library code
    }
}

TEST(COLerror, SystemMessageTexts) {
    EXPECT_STREQ("Access is denied.\r\n", COLformatWin32Error(5).c_str());
    const COLstring io = COLformatWin32Error(static_cast<long>(PLTerrorFromErrno(EIO)));
    // A number made from an errno value gives the errno text with \r\n added.
    EXPECT_EQ(std::string(COLstrerror(EIO).c_str()) + "\r\n", io.c_str());
    // A number without a message gives a null string.
    EXPECT_TRUE(COLformatWin32Error(987654).is_null());
    EXPECT_STREQ("No such file or directory", COLstrerror(ENOENT).c_str());
}
