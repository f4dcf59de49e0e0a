// Tests of the command-line splitting and program search of the platform layer.
#include "PLTcommandLine.h"
#include "PLTerror.h"
#include "TestExecutableDirectory.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

struct SplitCase {
    const char* Line;
    Arguments Expected;
};

TEST(PLTcommandLine, SplitsByTheRuntimeRules) {
    const SplitCase cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"prog", {"prog"}},
        {"  prog  a   b  ", {"prog", "a", "b"}},
        {"prog\ta\tb", {"prog", "a", "b"}},
        // The program: quotes group and vanish, backslashes are plain.
        {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
        {"pro\"g ra\"m a", {"prog ram", "a"}},
        {"dir\\\"x y", {"dir\\x y"}},
        // The arguments, as the runtime's documentation shows them.
        {"prog \"abc\" d e", {"prog", "abc", "d", "e"}},
        {"prog a\\\\\\b d\"e f\"g h", {"prog", "a\\\\\\b", "de fg", "h"}},
        {"prog a\\\\\\\"b c d", {"prog", "a\\\"b", "c", "d"}},
        {"prog a\\\\\\\\\"b c\" d e", {"prog", "a\\\\b c", "d", "e"}},
        // Two quotes inside a quoted part give one and the part goes on.
        {"prog a\"b\"\" c d", {"prog", "ab\" c d"}},
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog \"a b", {"prog", "a b"}},
        {"prog trailing\\", {"prog", "trailing\\"}},
        // No shell: its characters are plain.
        {"prog $HOME ; rm -rf * | x > y", {"prog", "$HOME", ";", "rm", "-rf", "*", "|", "x", ">", "y"}},
        // The tools' own command lines.
        {"/opt/kova/tomcat4.0.4/bin/tomcat.exe -install \"Jakarta Tomcat\" /opt/kova/jdk",
         {"/opt/kova/tomcat4.0.4/bin/tomcat.exe", "-install", "Jakarta Tomcat", "/opt/kova/jdk"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(PLTsplitCommandLine(c.Line), c.Expected) << c.Line;
    }
    EXPECT_TRUE(PLTsplitCommandLine(nullptr).empty());
}

TEST(PLTcommandLine, JoinedLinesSplitBack) {
    const Arguments cases[] = {
        {"prog"},
        {"/a dir/prog", "x"},
        {"prog", "", "a b", "tab\there", "q\"uote", "back\\slash", "end\\", "both\\\"", "\\\\\"", "\\ \\"},
    };
    for (const Arguments& arguments : cases) {
        const std::string line = PLTjoinCommandLine(arguments);
        EXPECT_EQ(PLTsplitCommandLine(line.c_str()), arguments) << line;
    }
    EXPECT_EQ(PLTjoinCommandLine({"/bin/x", "a b", "c"}), "/bin/x \"a b\" c");
}

TEST(PLTcommandLine, FindsProgramsAlongPath) {
    std::string path;
    ASSERT_TRUE(PLTfindProgram("sh", &path));
    EXPECT_EQ(path.back(), 'h');
    EXPECT_EQ(path.front(), '/');

    // A name with a separator is taken as it is, found or not.
    ASSERT_TRUE(PLTfindProgram("./no/such/program", &path));
    EXPECT_EQ(path, "./no/such/program");

    PLTsetLastError(0);
    EXPECT_FALSE(PLTfindProgram("no-such-program-anywhere", &path));
    EXPECT_EQ(PLTlastError(), uint32_t(PLT_ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(PLTfindProgram("", &path));
    EXPECT_EQ(PLTlastError(), uint32_t(PLT_ERROR_FILE_NOT_FOUND));
}

// A bare name is ours when the executable's directory holds it, whatever PATH holds; a copy
// that may not be executed there is passed over, and the current directory is never searched.
TEST(PLTcommandLine, ExecutableDirectoryComesBeforePath) {
    TestTempDir pathDirectory;
    const std::string onPath = pathDirectory.writeFile("kova-probe", "#!/bin/sh\n");
    ::chmod(onPath.c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (pathDirectory.path() + ":" + savedPath).c_str(), 1);

    std::string path;
    {
        TestExecutableDirectory executableDirectory;
        ASSERT_TRUE(PLTfindProgram("kova-probe", &path));
        EXPECT_EQ(onPath, path);

        const std::string ours = executableDirectory.write("kova-probe", "#!/bin/sh\n");
        ::chmod(ours.c_str(), 0644);
        ASSERT_TRUE(PLTfindProgram("kova-probe", &path));
        EXPECT_EQ(onPath, path); // not executable: passed over

        ::chmod(ours.c_str(), 0755);
        ASSERT_TRUE(PLTfindProgram("kova-probe", &path));
        EXPECT_EQ(ours, path);
        EXPECT_TRUE(PLTfindProgram("sh", &path)); // PATH still serves the rest
    }
    ::setenv("PATH", savedPath.c_str(), 1);
}

} // namespace
