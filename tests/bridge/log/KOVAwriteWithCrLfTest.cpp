// Tests of the conversion of lone line feeds to CR LF.
#include "KOVAwriteWithCrLf.h"
#include "COLostream.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(KOVAwriteWithCrLf, LineEnds) {
    const struct {
        std::string Text;
        std::string Written;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\nb", "a\r\nb"},                                   // lone LF
        {"a\r\nb", "a\r\nb"},                                 // CR LF stays
        {"a\rb", "a\rb"},                                     // lone CR stays
        {"\nfirst", "\r\nfirst"},                             // LF at position 0
        {"\n\n", "\r\n\r\n"},                                 // LFs in a row
        {"a\r\r\n\n", "a\r\r\n\r\n"},                         // only the LF right after a CR is spared
        {std::string("z\0\n", 3), std::string("z\0\r\n", 4)}, // zero bytes are bytes
    };
    for (const auto& c : cases) {
        COLstring out;
        COLostream stream(out);
        COLstring text;
        text.append(static_cast<uint32_t>(c.Text.size()), c.Text.data());
        KOVAwriteWithCrLf(stream, text);
        EXPECT_EQ(c.Written, std::string(out.c_str(), out.size())) << testing::PrintToString(c.Text);
    }
}

TEST(KOVAwriteWithCrLf, CrAtTheEndOfTheWriteBefore) {
    COLstring out;
    bool afterCr = KOVAwriteWithCrLf(out, "a\r", 2, false);
    EXPECT_TRUE(afterCr);
    afterCr = KOVAwriteWithCrLf(out, "\nb\n", 3, afterCr);
    EXPECT_FALSE(afterCr);
    afterCr = KOVAwriteWithCrLf(out, "", 0, afterCr);
    afterCr = KOVAwriteWithCrLf(out, "\n", 1, afterCr);
    EXPECT_EQ("a\r\nb\r\n\r\n", std::string(out.c_str(), out.size()));
}

} // namespace
