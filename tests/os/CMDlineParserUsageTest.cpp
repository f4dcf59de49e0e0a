// Tests of the usage text: its layout, the wrapping of long help texts, and the HTML table.
#include "CMDlineParser.h"
#include "CMDlineParserTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using cmdtest::parse;
using cmdtest::written;

namespace {

// These tests feed a CMDlineParser an argument vector, register help texts and compare the whole
// output of printUsage with a literal. The second argument of isFlagSet is what supplies a help
// text, so the calls that ask for flags come before the printing. The output has up to four parts:
// the description, a command line with the flags in brackets, the extra parameters and the list of
// known flags. Layout depends on the longest flag name, because it fixes the column where the help
// texts start and so the room left for them.
std::string usage(const CMDlineParser& parser) {
    return written([&](COLostream& stream) { parser.printUsage(stream); });
}

// The help text of one flag named "verbose": its entry's prefix is "  --verbose  " (13
// characters), which leaves 57 before column 70.
std::string usageOfVerbose(const std::string& help) {
    CMDlineParser parser;
    parse(parser, {"p"});
    parser.isFlagSet("verbose", help.c_str());
    const std::string text = usage(parser);
    // No description was set, so the text opens with a bare line feed where the description would
    // end.
    const std::string head = "\nUsage:\np  [--verbose]\nKnown flags:\n  --verbose  ";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // If the text is shorter than the head, substr throws std::out_of_range. The EXPECT above only
    // records the mismatch and does not stop the function.
    return text.substr(head.size());
}

TEST(CMDlineParserUsage, LongHelpTextsWrapWithinSeventyColumns) {
    // Continuation lines start under the first character of the help text: 2 blanks, 9 characters
    // of --verbose and 2 blanks make 13.
    const std::string indent(13, ' ');
    const std::string a50(50, 'a'), a57(57, 'a'), x57(57, 'x'), y57(57, 'y'), z20(20, 'z'), z50(50, 'z');
    const struct {
        const char* Why;
        std::string Help;
        // Without a usable blank the text is cut into pieces of 57: 100 gives 57 and 43, 150 gives
        // 57, 57 and 36.
        std::string Expected;
    } cases[] = {
        {"fits exactly", std::string(57, 'f'), std::string(57, 'f') + "\n"},
        {"cut after the last blank within the room, which stays at the line's end", a50 + " bbbbbbbbbb ccccc",
         a50 + " \n" + indent + "bbbbbbbbbb ccccc\n"},
        {"a blank exactly at the room's index still counts", a57 + " " + std::string(20, 'b'),
         a57 + " \n" + indent + std::string(20, 'b') + "\n"},
        {"no blank: cut at the room's end", std::string(100, 'x'),
         x57 + "\n" + indent + std::string(43, 'x') + "\n"},
        {"blank only beyond the room: cut at the room's end", std::string(60, 'x') + " yy",
         x57 + "\n" + indent + "xxx yy\n"},
        {"several continuation lines", std::string(150, 'x'),
         x57 + "\n" + indent + x57 + "\n" + indent + std::string(36, 'x') + "\n"},
        {"a line feed within the room breaks there", "short\n" + std::string(60, 'y'),
         "short\n" + indent + y57 + "\n" + indent + "yyy\n"},
        {"a line feed beyond the room waits for the last line", z20 + " " + z50 + "\nend",
         z20 + " \n" + indent + z50 + "\n" + indent + "end\n"},
        {"a short text breaks at its line feed", "first line\nsecond line",
         "first line\n" + indent + "second line\n"},
    };
    for (const auto& c : cases) {
        // The trace also covers the EXPECT inside usageOfVerbose, which could not otherwise tell
        // which row failed.
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(usageOfVerbose(c.Help), c.Expected);
    }
}

TEST(CMDlineParserUsage, HelpTextsStartInOneColumn) {
    CMDlineParser parser;
    parser.setDescription("Tool");
    parse(parser, {"tool"});
    parser.isFlagSet("a", "Short name.");
    parser.isFlagSet("longest", "Long name.");
    // The flag asked for last comes first in both places. The entry for --a is padded by 6 blanks
    // to the width of --longest, then both get the same gap of 2.
    EXPECT_EQ(usage(parser), "Tool\nUsage:\ntool  [--longest]  [--a]\n"
                             "Known flags:\n"
                             "  --longest  Long name.\n"
                             "  --a        Short name.\n");
}

TEST(CMDlineParserUsage, NameTooLongToLeaveRoomIsWrittenUnwrapped) {
    CMDlineParser parser;
    parse(parser, {"p"});
    // The prefix alone takes 2 + 72 + 2 = 76 characters, beyond column 70, so the help text of 102
    // characters stays on one line despite its blanks.
    const std::string name(70, 'n');
    const std::string help = "words that would wrap " + std::string(80, 'w');
    parser.isFlagSet(name.c_str(), help.c_str());
    EXPECT_EQ(usage(parser), "\nUsage:\np  [--" + name + "]\nKnown flags:\n  --" + name + "  " + help + "\n");
}

TEST(CMDlineParserUsage, ArgumentsHiddenFlagsAndExtraParameters) {
    CMDlineParser parser;
    parser.setDescription("Copier");
    // Repeated calls of flag with one name reach the same flag, so the two settings add up in one
    // entry.
    parser.flag("out").setTakesArgument(true);
    parser.flag("out").setArgumentName("file");
    parser.flag("in").setTakesArgument(true);
    parser.flag("in").setArgumentName("path");
    parser.flag("secret").setHidden(true);
    parser.addExtraParamDescription(CMDextraParamDescription("source", "What to copy"));
    parser.addExtraParamDescription(CMDextraParamDescription("...", "More of them", true));
    parse(parser, {"copy", "--out", "x.txt", "a"});
    parser.isFlagSet("out", "Where to write");
    parser.isFlagSet("in", "");
    parser.isFlagSet("secret", "Never shown.");
    // The hidden flag is missing from the command line and from the list, although it was asked
    // for with a help text. "Where to write" gains a full stop before the argument sentence, while
    // the empty help of --in leaves that sentence alone.
    EXPECT_EQ(usage(parser), "Copier\nUsage:\ncopy  [--in path]  [--out file] <source> ...\n"
                             "   source - What to copy\n"
                             "   ... - More of them\n"
                             "Known flags:\n"
                             "  --in   Requires argument path.\n"
                             "  --out  Where to write. Requires argument file.\n");
}

TEST(CMDlineParserUsage, FlagsNeverAskedForAreLeftOut) {
    CMDlineParser parser;
    // Parsing alone makes the flag exist, but without an isFlagSet call it gets neither brackets
    // on the command line nor an entry.
    parse(parser, {"p", "--given"});
    // The heading still comes, since a flag exists.
    EXPECT_EQ(usage(parser), "\nUsage:\np\nKnown flags:\n");
}

TEST(CMDlineParserUsage, WithoutFlagsTheUsageStopsAfterTheCommandLine) {
    CMDlineParser parser;
    parser.setDescription("Banner");
    // A plain argument creates no flag, so the "Known flags:" heading is dropped, and the argument
    // itself is not echoed.
    parse(parser, {"p", "extra"});
    EXPECT_EQ(usage(parser), "Banner\nUsage:\np\n");
}

TEST(CMDlineParserUsage, LineEndsAreTheStreamsExceptBeforeUsage) {
    CMDlineParser parser;
    parser.setDescription("Banner");
    parse(parser, {"p"});
    // The prefix "  --run  " takes 9 characters and leaves 61. The text has 71, so it breaks after
    // the blank at index 50 and goes on under an indent of 9.
    parser.isFlagSet("run", std::string(50, 'r').append(" ").append(std::string(20, 's')).c_str());
    EXPECT_EQ(written([&](COLostream& s) {
                  s.setNewLine("\r\n");
                  parser.printUsage(s);
              }),
              "Banner\nUsage:\r\np  [--run]\r\nKnown flags:\r\n  --run  " + std::string(50, 'r') + " \r\n" +
                  std::string(9, ' ') + std::string(20, 's') + "\r\n");
}

TEST(CMDlineParserUsage, HtmlTableListsOnlyKnownVisibleFlags) {
    CMDlineParser parser;
    parser.setDescription("Not in the table");
    // Giving --docusage turns the output of printUsage into the table. Neither it nor --given is
    // ever asked for, so neither gets a row.
    parse(parser, {"p", "--docusage", "--given"});
    parser.isFlagSet("run", "Run it.");
    parser.flag("secret").setHidden(true);
    parser.isFlagSet("secret", "Hidden.");
    EXPECT_EQ(usage(parser), "<table>\n"
                             "<tr><th>Flag</th><th>Operation</th></tr>\n"
                             "<tr><th>--run</th><td>Run it.</td></tr>\n"
                             "</table>\n");
}

} // namespace
