// Tests of the platform layer's files opened by name.
#include "PLTfile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

std::string readByName(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PLTfile, AMemoryFileIsARegularFileThatOpensByItsName) {
    const std::string contents[] = {"", std::string("a\0b\r\n", 5), std::string(3 << 20, 'x') + "end"};
    for (const std::string& content : contents) {
        std::string name;
        const int descriptor = PLTmakeMemoryFile(content.data(), content.size(), name);
        ASSERT_GE(descriptor, 0) << content.size();
        // A reader that takes only regular files takes it.
        struct stat status {};
        ASSERT_EQ(::stat(name.c_str(), &status), 0) << name;
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(static_cast<uint64_t>(status.st_size), content.size());
        // Each opening by the name reads from the start.
        EXPECT_EQ(readByName(name), content);
        EXPECT_EQ(readByName(name), content);
        EXPECT_TRUE(PLTcloseFile(descriptor));
    }
}

} // namespace
