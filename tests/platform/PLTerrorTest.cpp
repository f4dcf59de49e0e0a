// Tests of the platform layer's last error and its message texts.
#include "PLTerror.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

TEST(PLTerror, ErrnoMapsToTheWindowsNumbersCallersBranchOn) {
    struct Case {
        int errnoValue;
        uint32_t expected;
    } cases[] = {
        {ENOENT, 2},
        {EACCES, 5},
        {EPERM, 5},
        {EPIPE, 109},
        // Everything else is set apart so it never reads as one of the numbers above.
        {EIO, 0x20000000u | EIO},
        {EXDEV, 0x20000000u | EXDEV},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, PLTerrorFromErrno(c.errnoValue)) << c.errnoValue;
    }
}

TEST(PLTerror, LastErrorBelongsToTheCallingThread) {
    PLTsetLastError(5);
    std::thread other([] {
        EXPECT_EQ(0u, PLTlastError());
        PLTsetLastErrorFromErrno(ENOENT);
        EXPECT_EQ(2u, PLTlastError());
    });
    other.join();
    EXPECT_EQ(5u, PLTlastError());
}

TEST(PLTerror, TextsEndWithCrLf) {
    EXPECT_EQ(std::string("Access is denied.\r\n"), PLTerrorText(5));
    EXPECT_EQ(PLTerrnoText(EIO) + "\r\n", PLTerrorText(PLTerrorFromErrno(EIO)));
    const std::string refused = PLTerrorText(10061);
    ASSERT_GE(refused.size(), 2u);
    EXPECT_EQ("\r\n", refused.substr(refused.size() - 2));
}

TEST(PLTerror, UnknownNumbersHaveNoText) {
    EXPECT_EQ("", PLTerrorText(123456));
    EXPECT_EQ("", PLTerrorText(0x20000000u));
}
