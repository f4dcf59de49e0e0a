// Tests of joining configured values to the executable's directory.
#include "KOVAfullPath.h"
#include "TestExecutableDirectory.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(KOVAfullPath, JoinsConfiguredValues) {
    TestExecutableDirectory directory;
    const struct {
        const char* Value;
        bool IsDirectory;
        const char* Expected; // after the executable's directory
    } cases[] = {
        {"sender\\outgoing", true, "/sender/outgoing/"},
        {"sender\\outgoing\\", true, "/sender/outgoing/"},
        {"sender/outgoing/", true, "/sender/outgoing/"},
        {"common\\passwords", false, "/common/passwords"},
        {"Configuration.xml", false, "/Configuration.xml"},
        {"\\receiver\\logs", true, "/receiver/logs/"}, // a leading separator stays below
        {"", true, "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(directory.path() + c.Expected, KOVAfullPath(c.Value, c.IsDirectory).c_str()) << c.Value;
    }
}

} // namespace
