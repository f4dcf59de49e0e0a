// Tests of where the platform layer keeps its state and how it writes whole files.
#include "PLTstateFiles.h"
#include "PLTerror.h"
#include "PLTfileSystem.h"
#include "TestPlatformRoot.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Names come back in the order of the search, and a caller compares them as an ordered list. A
// zero handle means that nothing was found, and then there is nothing to close.
std::vector<std::string> names(const std::string& directory) {
    std::vector<std::string> found;
    PLTfindData data;
    PLTsearchHandle search = PLTfindFirstFile((directory + "/*").c_str(), data);
    for (bool more = search != 0; more; more = PLTfindNextFile(search, data)) {
        found.push_back(data.Name);
    }
    if (search != 0) {
        PLTfindClose(search);
    }
    return found;
}

} // namespace

TEST(PLTstateFiles, PathsLeadBelowTheRootWhenOneIsSet) {
    {
        // The inner scope ends the root object before the environment is read below.
        TestPlatformRoot root;
        EXPECT_EQ(root.path(), PLTplatformRoot());
        EXPECT_EQ(root / "registry", PLTstatePath("/var/lib/kova/registry", "registry"));
        // An empty relative name gives the root itself, with no slash added.
        EXPECT_EQ(root.path(), PLTstatePath("/run/kova", ""));
    }
    const char* saved = std::getenv("KOVA_PLATFORM_ROOT");
    // Whoever runs the tests may have set the variable, so the default paths are checked only when
    // it is unset.
    if (saved == nullptr) {
        EXPECT_EQ("", PLTplatformRoot());
        EXPECT_EQ("/run/kova", PLTstatePath("/run/kova", ""));
    }
}

TEST(PLTstateFiles, WholeFilesAreReplacedOrCreatedInOneStep) {
    TestTempDir dir;
    const std::string path = dir / "file";
    // No file exists yet, so this replacement creates it; the next one changes both content and
    // mode.
    ASSERT_TRUE(PLTreplaceWholeFile(path, "first", 0640));
    ASSERT_TRUE(PLTreplaceWholeFile(path, "second", 0644));
    std::string content;
    ASSERT_TRUE(PLTreadWholeFile(path, content));
    EXPECT_EQ("second", content);
    struct stat status;
    ASSERT_EQ(0, ::stat(path.c_str(), &status));
    EXPECT_EQ(0644u, status.st_mode & 0777);

    EXPECT_FALSE(PLTcreateWholeFile(path, "third", 0644));
    // EEXIST arrives as the errno value joined to a base, while a missing path below has an error
    // code of its own.
    EXPECT_EQ(PLT_ERRNO_BASE | EEXIST, PLTlastError());
    ASSERT_TRUE(PLTreadWholeFile(path, content));
    EXPECT_EQ("second", content);
    EXPECT_TRUE(PLTcreateWholeFile(dir / "new", "fresh", 0600));
    // No temporary file is left behind, whatever the outcome.
    EXPECT_EQ((std::vector<std::string>{"file", "new"}), names(dir.path()));

    EXPECT_FALSE(PLTreplaceWholeFile(dir / "missing/file", "x", 0644));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
    EXPECT_FALSE(PLTreadWholeFile(dir / "missing", content));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
}

TEST(PLTstateFiles, DirectoriesAreMadeWithTheirParents) {
    TestTempDir dir;
    EXPECT_TRUE(PLTmakeDirectories(dir / "a/b/c"));
    // Directories that already exist count as success.
    EXPECT_TRUE(PLTmakeDirectories(dir / "a/b/c"));
    dir.writeFile("a/file");
    EXPECT_FALSE(PLTmakeDirectories(dir / "a/file/d"));
    // A regular file is refused as the last component as well as in the middle. The error checked
    // next belongs to this call, and it is ENOTDIR although mkdir reports EEXIST for an existing
    // file.
    EXPECT_FALSE(PLTmakeDirectories(dir / "a/file"));
    EXPECT_EQ(PLT_ERRNO_BASE | ENOTDIR, PLTlastError());
    // The first append creates the log, the second adds to its end.
    EXPECT_TRUE(PLTappendToFile(dir / "a/log", "one\n"));
    EXPECT_TRUE(PLTappendToFile(dir / "a/log", "two\n"));
    std::string content;
    ASSERT_TRUE(PLTreadWholeFile(dir / "a/log", content));
    EXPECT_EQ("one\ntwo\n", content);
}
