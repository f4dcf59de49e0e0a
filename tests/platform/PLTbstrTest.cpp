// Tests of the length-prefixed 16-bit strings.
#include "PLTbstr.h"
#include "PLTerror.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

TEST(PLTbstr, HoldsCountCharactersAndATerminator) {
    const char16_t text[] = {u'a', 0, u'b', u'c'};
    PLTbstr string = PLTallocStringLen(text, 3);
    ASSERT_NE(nullptr, string);
    // The prefix, not a zero character, gives the length.
    EXPECT_EQ(3u, PLTstringLen(string));
    EXPECT_EQ(std::u16string(text, 3), std::u16string(string, 3));
    EXPECT_EQ(0, string[3]);
    PLTfreeString(string);
}

TEST(PLTbstr, NullTextGivesZeroCharacters) {
    PLTbstr string = PLTallocStringLen(nullptr, 4);
    ASSERT_NE(nullptr, string);
    EXPECT_EQ(4u, PLTstringLen(string));
    EXPECT_EQ(std::u16string(5, u'\0'), std::u16string(string, 5));
    PLTfreeString(string);

    PLTbstr empty = PLTallocStringLen(nullptr, 0);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, PLTstringLen(empty));
    EXPECT_EQ(0, empty[0]);
    PLTfreeString(empty);
}

TEST(PLTbstr, NullAndOversizedRequests) {
    EXPECT_EQ(0u, PLTstringLen(nullptr));
    PLTfreeString(nullptr);
    // A byte count that does not fit the 32-bit prefix is refused before anything is allocated.
    for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
        PLTsetLastError(0);
        EXPECT_EQ(nullptr, PLTallocStringLen(nullptr, count)) << count;
        EXPECT_EQ(PLTerrorFromErrno(ENOMEM), PLTlastError()) << count;
    }
}
