// Tests of the command line as the service's entry point uses it: its four flags, the report of
// an unknown flag or help word, and the usage it then prints on standard error.
#include "CMDlineParser.h"
#include "CMDlineParserTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using cmdtest::Banner;
using cmdtest::ServiceFlags;

namespace {

struct EntryOutcome {
    std::string FlagActedOn; // empty when none of the four was given
    std::string ErrorOutput; // what goes to standard error when none was given
};

// The entry point's use of the parser: the first of its flags that was given wins; otherwise the
// unknown flag is reported and followed by the usage.
EntryOutcome runEntry(std::vector<const char*> argv) {
    CMDlineParser parser;
    parser.setDescription(Banner);
    parser.parse(static_cast<int>(argv.size()), argv.data());
    for (const cmdtest::ServiceFlag& flag : ServiceFlags) {
        if (parser.isFlagSet(flag.Name, flag.Help)) {
            return {flag.Name, ""};
        }
    }
    return {"", cmdtest::written([&](COLostream& stream) {
                if (parser.reportUnknownFlags(stream)) {
                    parser.printUsage(stream);
                }
            })};
}

// The usage after the four queries when one unknown flag came first on the command line: that
// flag's entry made the list grow to 7 buckets, which orders the four this way.
const std::string UsageAfterUnknownFlag = "Morvane KOVA Service (version 1.0.1)\n"
                                          "Usage:\n"
                                          "kova  [--run]  [--install]  [--uninstall]  [--version]\n"
                                          "Known flags:\n"
                                          "  --run        Run the service as a normal process.\n"
                                          "  --install    Install the service.\n"
                                          "  --uninstall  Uninstall the service.\n"
                                          "  --version    Display the version of the service.\n";

TEST(CMDlineParserEntry, UnknownFlagIsReportedWithTheUsage) {
    EXPECT_EQ(runEntry({"kova", "--bogus"}).ErrorOutput,
              "Unknown flag bogus encountered.\n" + UsageAfterUnknownFlag);
}

TEST(CMDlineParserEntry, HelpWordsGiveTheirShortenedWordAndTheUsage) {
    const struct {
        const char* Word;
        const char* Name;
    } cases[] = {
        {"-h", "h"}, {"--help", "help"}, {"-help", "help"}, {"-?", "?"}, {"--?", "?"}, {"/?", "/?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Word);
        const EntryOutcome outcome = runEntry({"kova", c.Word});
        EXPECT_EQ(outcome.FlagActedOn, "");
        const std::string report = std::string("Unknown flag ") + c.Name + " encountered.\n";
        ASSERT_EQ(outcome.ErrorOutput.substr(0, report.size()), report);
        // Whichever word it is, the four flags that follow it are listed in the same order.
        EXPECT_EQ(outcome.ErrorOutput.substr(report.size()), UsageAfterUnknownFlag);
    }
}

TEST(CMDlineParserEntry, DocusageGivesTheHtmlTable) {
    EXPECT_EQ(runEntry({"kova", "--docusage"}).ErrorOutput,
              "Unknown flag docusage encountered.\n"
              "<table>\n"
              "<tr><th>Flag</th><th>Operation</th></tr>\n"
              "<tr><th>--run</th><td>Run the service as a normal process.</td></tr>\n"
              "<tr><th>--install</th><td>Install the service.</td></tr>\n"
              "<tr><th>--uninstall</th><td>Uninstall the service.</td></tr>\n"
              "<tr><th>--version</th><td>Display the version of the service.</td></tr>\n"
              "</table>\n");
}

TEST(CMDlineParserEntry, FirstFlagAskedForWins) {
    const struct {
        std::vector<const char*> Argv;
        const char* Acted;
    } cases[] = {
        {{"kova", "--install", "--run"}, "install"},
        {{"kova", "--run", "--install"}, "install"},
        {{"kova", "--version", "--run"}, "run"},
        // Flags never asked about are not reported once one of the four was given.
        {{"kova", "--bogus", "--version"}, "version"},
        {{"kova", "-h", "--uninstall"}, "uninstall"},
        {{"kova", "--install", "C:/java", "me", "you", "example.org"}, "install"},
    };
    for (const auto& c : cases) {
        const EntryOutcome outcome = runEntry(c.Argv);
        EXPECT_EQ(outcome.FlagActedOn, c.Acted);
        EXPECT_EQ(outcome.ErrorOutput, "");
    }
}

TEST(CMDlineParserEntry, NoFlagReportsNothing) {
    // The entry point then goes on to the service dispatcher; the usage it may print lists the
    // four flags of the one-bucket list, the newest first.
    CMDlineParser parser;
    parser.setDescription(Banner);
    cmdtest::parse(parser, {"kova", "extra"});
    for (const cmdtest::ServiceFlag& flag : ServiceFlags) {
        EXPECT_FALSE(parser.isFlagSet(flag.Name, flag.Help));
    }
    EXPECT_EQ(cmdtest::written([&](COLostream& s) { EXPECT_FALSE(parser.reportUnknownFlags(s)); }), "");
    EXPECT_EQ(cmdtest::written([&](COLostream& s) { parser.printUsage(s); }),
              "Morvane KOVA Service (version 1.0.1)\n"
              "Usage:\n"
              "kova  [--version]  [--run]  [--uninstall]  [--install]\n"
              "Known flags:\n"
              "  --version    Display the version of the service.\n"
              "  --run        Run the service as a normal process.\n"
              "  --uninstall  Uninstall the service.\n"
              "  --install    Install the service.\n");
}

} // namespace
