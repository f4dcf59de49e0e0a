// TestInstallationTree.h - a copy of the installation tree template in a temporary directory,
// made the executable's directory for one test, so the programs of the tree run there and what
// they write stays there.
#pragma once

#include "TestTempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TestInstallationTree {
public:
    /// Copies the template (KOVA_INSTALLATION_TREE) with its links and permission bits.
    explicit TestInstallationTree(const std::string& source = KOVA_INSTALLATION_TREE) {
        std::filesystem::copy(source, Dir.path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::copy_symlinks |
                                  std::filesystem::copy_options::overwrite_existing);
        const char* old = std::getenv("KOVA_EXECUTABLE_DIRECTORY");
        HadOld = old != nullptr;
        Old = old ? old : "";
        ::setenv("KOVA_EXECUTABLE_DIRECTORY", Dir.path().c_str(), 1);
    }
    ~TestInstallationTree() {
        if (HadOld) {
            ::setenv("KOVA_EXECUTABLE_DIRECTORY", Old.c_str(), 1);
        } else {
            ::unsetenv("KOVA_EXECUTABLE_DIRECTORY");
        }
    }
    TestInstallationTree(const TestInstallationTree&) = delete;
    TestInstallationTree& operator=(const TestInstallationTree&) = delete;

    /// The top of the tree, without a trailing "/".
    const std::string& path() const { return Dir.path(); }
    /// The top followed by "/" and the relative name.
    std::string operator/(const std::string& name) const { return Dir / name; }

    /// The content of a file of the tree; empty when it cannot be read.
    std::string read(const std::string& name) const {
        std::ifstream in(Dir / name, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    /// Writes a file of the tree; returns its full path.
    std::string write(const std::string& name, const std::string& content) const {
        return Dir.writeFile(name, content);
    }

private:
    TestTempDir Dir;
    bool HadOld = false;
    std::string Old;
};
