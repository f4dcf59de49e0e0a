// TestInstallationTree.h - a copy of the installation tree template in a temporary directory,
// made the executable's directory for one test, so the programs of the tree run there and what
// they write stays there.
#pragma once

#include "TestExecutableDirectory.h"

#include <filesystem>
#include <string>

class TestInstallationTree : public TestExecutableDirectory {
public:
    /// Copies the template (KOVA_INSTALLATION_TREE) with its links and permission bits.
    explicit TestInstallationTree(const std::string& source = KOVA_INSTALLATION_TREE) {
        std::filesystem::copy(source, path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::copy_symlinks |
                                  std::filesystem::copy_options::overwrite_existing);
    }
};
