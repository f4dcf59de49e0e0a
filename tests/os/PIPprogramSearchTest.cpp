// A bare program name runs the copy in the executable's directory, never another one on PATH.
#include "PIPasyncProcess.h"
#include "TestExecutableDirectory.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

// Runs a child, so its pipe readers are threads of their own.
TEST(PIPprogramSearchThreads, BareNameRunsTheCopyBesideTheExecutable) {
    TestTempDir pathDirectory;
    const std::string theirs = pathDirectory.writeFile("net", "#!/bin/sh\necho theirs\n");
    ::chmod(theirs.c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (pathDirectory.path() + ":" + savedPath).c_str(), 1);
    {
        TestExecutableDirectory directory;
        const std::string ours = directory.write("net", "#!/bin/sh\necho ours \"$1\"\n");
        ::chmod(ours.c_str(), 0755);
        COLstring output;
        PIPasyncProcess process(&output);
        process.setCommandLine("net start");
        EXPECT_EQ(0u, process.run(60));
        EXPECT_STREQ("ours start\n", output.c_str());
    }
    ::setenv("PATH", savedPath.c_str(), 1);
}

} // namespace
