// Tests of reading the command line into flags and extra parameters.
#include "CMDlineParser.h"
#include "CMDlineParserTestSupport.h"
#include "COLerror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using cmdtest::parse;
using cmdtest::written;

namespace {

// Exercises the parser through its two phases: parse walks the arguments, and later queries and
// reports tell what was found. Leading flags are stored by name, and the first argument that is
// not a flag starts the extra parameters, which run to the end of the line. A flag can be given,
// known or both; asking for it makes it known, and the report names one that was given but is not
// known. The order of asking, parsing and reporting therefore decides many of the results here.
std::vector<std::string> extraParams(const CMDlineParser& parser) {
    std::vector<std::string> params;
    for (uint32_t i = 0; i < parser.countOfExtraParam(); ++i) {
        params.push_back(parser.extraParam(i).c_str());
    }
    return params;
}

struct WalkCase {
    std::vector<const char*> Arguments; // after the program name
    // Listed in the order in which the test asks, not in command-line order, because the names are
    // collected by querying them in turn.
    std::vector<std::string> Given;     // among install, uninstall, run, version
    std::vector<std::string> Extra;
};

TEST(CMDlineParser, FlagsEndAtTheFirstOtherArgument) {
    const WalkCase cases[] = {
        {{}, {}, {}},
        {{"--run"}, {"run"}, {}},
        // Given twice is simply given.
        {{"--run", "--run"}, {"run"}, {}},
        {{"--install", "--run"}, {"install", "run"}, {}},
        {{"--install", "java", "me", "you", "example.org"},
         {"install"},
         {"java", "me", "you", "example.org"}},
        // "--" is an extra parameter: it and everything after it are not flags.
        {{"--", "--run"}, {}, {"--", "--run"}},
        {{"--version", "--", "--run"}, {"version"}, {"--", "--run"}},
        // A single dash that is not a help word ends the walk as well.
        {{"-x", "--run"}, {}, {"-x", "--run"}},
        {{"-run"}, {}, {"-run"}},
        {{"file", "--run", "-h"}, {}, {"file", "--run", "-h"}},
        // Three dashes name the flag by the name alone.
        {{"---run"}, {"run"}, {}},
        // An empty argument is an extra parameter too.
        {{"", "--run"}, {}, {"", "--run"}},
    };
    for (const WalkCase& c : cases) {
        // The first element stands for the program name, which the parser takes neither for a flag
        // nor for an extra parameter.
        std::vector<const char*> argv{"kova"};
        argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
        CMDlineParser parser;
        parser.parse(static_cast<int>(argv.size()), argv.data());
        std::string line;
        for (const char* argument : c.Arguments) {
            line += std::string(" ") + argument;
        }
        // Puts the whole command line into a failure message, since the rows have no names of
        // their own.
        SCOPED_TRACE("kova" + line);
        std::vector<std::string> given;
        // Asking is more than reading: it marks all four names as known. The report at the end of
        // the loop depends on this, as a row with "--run" would otherwise have an unknown flag.
        for (const char* name : {"install", "uninstall", "run", "version"}) {
            if (parser.isFlagSet(name, "")) {
                given.push_back(name);
            }
        }
        EXPECT_EQ(given, c.Given);
        EXPECT_EQ(extraParams(parser), c.Extra);
        EXPECT_FALSE(parser.reportUnknownFlags(COLcerr));
    }
}

TEST(CMDlineParser, ProgramNameOnlyGivesNothing) {
    CMDlineParser parser;
    parse(parser, {"kova"});
    EXPECT_EQ(parser.countOfExtraParam(), 0u);
    EXPECT_EQ(written([&](COLostream& s) { EXPECT_FALSE(parser.reportUnknownFlags(s)); }), "");
    // The query leaves an entry for "run" that is known but not given. The report is repeated
    // after it to show that such an entry is not taken for an unknown flag.
    EXPECT_FALSE(parser.isFlagSet("run", "Run."));
    EXPECT_EQ(written([&](COLostream& s) { EXPECT_FALSE(parser.reportUnknownFlags(s)); }), "");
}

TEST(CMDlineParser, HelpWordsAreGivenFlagsWithoutLeadingMinusSigns) {
    const struct {
        const char* Word;
        const char* Name;
    } cases[] = {
        {"--help", "help"}, {"-help", "help"}, {"-h", "h"}, {"-?", "?"}, {"--?", "?"}, {"/?", "/?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Word);
        CMDlineParser parser;
        // The "--run" after the help word shows that the walk goes on past it, even for "-h" and
        // "/?", whereas another single-dash argument such as "-x" would end it.
        parse(parser, {"kova", c.Word, "--run"});
        // Asked before the report so that "run" is already known; a report names just one flag,
        // and here it must be the help word.
        EXPECT_TRUE(parser.isFlagSet("run", "Run."));
        EXPECT_EQ(parser.countOfExtraParam(), 0u);
        EXPECT_EQ(written([&](COLostream& s) { EXPECT_TRUE(parser.reportUnknownFlags(s)); }),
                  std::string("Unknown flag ") + c.Name + " encountered.\n");
        // Asking for the name makes the help word a known flag that was given.
        EXPECT_TRUE(parser.isFlagSet(c.Name, "Help."));
        EXPECT_FALSE(parser.reportUnknownFlags(COLcerr));
    }
}

TEST(CMDlineParser, HelpWordsMatchExactlyAndWithCase) {
    // Not help words: "-H" and "-hh" end the walk; "--HELP" is an ordinary flag.
    CMDlineParser parser;
    parse(parser, {"kova", "--HELP", "-H", "-hh"});
    EXPECT_TRUE(parser.isFlagSet("HELP", ""));
    EXPECT_EQ(extraParams(parser), (std::vector<std::string>{"-H", "-hh"}));
    EXPECT_FALSE(parser.reportUnknownFlags(COLcerr));
}

TEST(CMDlineParser, HelpWordStaysUnknownEvenWhenAskedBeforeParse) {
    CMDlineParser parser;
    // Makes "help" known before parsing, yet the report below still names it: parsing a help word
    // leaves it unknown whatever was asked earlier. Only a query after parse settles it.
    EXPECT_FALSE(parser.isFlagSet("help", "Help."));
    parse(parser, {"kova", "--help"});
    EXPECT_EQ(written([&](COLostream& s) { parser.reportUnknownFlags(s); }),
              "Unknown flag help encountered.\n");
}

TEST(CMDlineParser, OnlyTheFirstUnknownFlagIsReported) {
    CMDlineParser parser;
    parse(parser, {"kova", "--bogus", "--other"});
    // Both share the one bucket of a small list, the newer first.
    EXPECT_EQ(written([&](COLostream& s) { EXPECT_TRUE(parser.reportUnknownFlags(s)); }),
              "Unknown flag other encountered.\n");
    // Called for its side effect, with the answer ignored: "other" becomes known, so the next
    // report moves on to "bogus".
    parser.isFlagSet("other", "");
    EXPECT_EQ(written([&](COLostream& s) { EXPECT_TRUE(parser.reportUnknownFlags(s)); }),
              "Unknown flag bogus encountered.\n");
    parser.isFlagSet("bogus", "");
    EXPECT_FALSE(parser.reportUnknownFlags(COLcerr));
}

TEST(CMDlineParser, ReportEndsWithTheStreamsNewline) {
    CMDlineParser parser;
    parse(parser, {"kova", "--bogus"});
    EXPECT_EQ(written([&](COLostream& s) {
                  // Set before the report, so the line must end with the stream's own newline and
                  // not with a fixed character.
                  s.setNewLine("\r\n");
                  parser.reportUnknownFlags(s);
              }),
              "Unknown flag bogus encountered.\r\n");
}

TEST(CMDlineParser, QueryReplacesTheDescriptionAndKeepsTheAnswer) {
    CMDlineParser parser;
    parse(parser, {"kova", "--run"});
    EXPECT_TRUE(parser.isFlagSet("run", "First."));
    EXPECT_TRUE(parser.isFlagSet("run", "Second."));
    // The description is that of the latest query, while both queries gave the same answer, so
    // asking again does not use up the flag.
    EXPECT_EQ(std::string(parser.flag("run").description().c_str()), "Second.");
    EXPECT_FALSE(parser.isFlagSet("version", "Version."));
    // Known and given are separate: asking about "version" made it known, but it was not on the
    // command line.
    EXPECT_FALSE(parser.flag("version").isGiven());
    EXPECT_TRUE(parser.flag("version").isKnown());
}

TEST(CMDlineParser, FlagWithArgumentTakesTheNextElement) {
    CMDlineParser parser;
    // Has to be set before parse, which decides on meeting "--log" whether the next element
    // belongs to it. Here "--log" takes the first "--run", "--version" is read as a flag, and
    // "rest" ends the walk and takes the last "--run" with it. So "run" is not given, though it
    // appears twice.
    parser.flag("log").setTakesArgument(true);
    // The value is taken whatever it looks like.
    parse(parser, {"kova", "--log", "--run", "--version", "rest", "--run"});
    EXPECT_TRUE(parser.isFlagSet("log", "Log."));
    EXPECT_EQ(std::string(parser.flag("log").value().c_str()), "--run");
    EXPECT_FALSE(parser.isFlagSet("run", "Run."));
    EXPECT_TRUE(parser.isFlagSet("version", "Version."));
    EXPECT_EQ(extraParams(parser), (std::vector<std::string>{"rest", "--run"}));
}

TEST(CMDlineParser, FlagSetUpButNeitherGivenNorAskedIsNotUnknown) {
    CMDlineParser parser;
    // Fetching a flag to set it up creates its entry without making it given, and only given flags
    // can be reported as unknown.
    parser.flag("log").setTakesArgument(true);
    parse(parser, {"kova", "--run"});
    parser.isFlagSet("run", "Run.");
    EXPECT_FALSE(parser.reportUnknownFlags(COLcerr));
}

TEST(CMDlineParser, FlagWithArgumentStandingLastIsAnError) {
    CMDlineParser parser;
    parser.flag("log").setTakesArgument(true);
    try {
        parse(parser, {"kova", "--run", "--log"});
        // Reached only when parse returns without throwing, so a missing error cannot pass
        // unnoticed.
        FAIL() << "no error";
    } catch (const COLerror& error) {
        EXPECT_STREQ(error.Description(), "Argument missing");
        EXPECT_EQ(error.Code(), 0x80000500u);
        // Looks for just a part of the file name, because the path in front of it can differ
        // between builds.
        EXPECT_NE(std::string(error.file().c_str()).find("CMDlineParser"), std::string::npos);
    }
    // What was read up to the error stays.
    EXPECT_TRUE(parser.isFlagSet("run", ""));
    // The flag counts as given although its argument is missing, so a caller that catches the
    // error cannot tell from this query alone that a value was read.
    EXPECT_TRUE(parser.isFlagSet("log", ""));
    EXPECT_EQ(parser.countOfExtraParam(), 0u);
}

TEST(CMDlineParser, ProgramWithoutArgumentVector) {
    CMDlineParser parser;
    // With a count of zero there is not even a program name, so parse must not read the first
    // element of the null vector.
    parser.parse(0, nullptr);
    EXPECT_EQ(parser.countOfExtraParam(), 0u);
    EXPECT_FALSE(parser.isFlagSet("run", ""));
}

} // namespace
