// TestExecutableDirectory.h - points the executable's directory at a temporary directory for one
// test, so that whatever the code joins to that directory lands there and never beside the test
// binary.
#pragma once

#include "TestTempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

class TestExecutableDirectory {
public:
    TestExecutableDirectory() {
        const char* old = std::getenv("KOVA_EXECUTABLE_DIRECTORY");
        HadOld = old != nullptr;
        Old = old ? old : "";
        ::setenv("KOVA_EXECUTABLE_DIRECTORY", Dir.path().c_str(), 1);
    }
    ~TestExecutableDirectory() {
        if (HadOld) {
            ::setenv("KOVA_EXECUTABLE_DIRECTORY", Old.c_str(), 1);
        } else {
            ::unsetenv("KOVA_EXECUTABLE_DIRECTORY");
        }
    }
    TestExecutableDirectory(const TestExecutableDirectory&) = delete;
    TestExecutableDirectory& operator=(const TestExecutableDirectory&) = delete;

    /// The directory, without a trailing "/".
    const std::string& path() const { return Dir.path(); }
    /// The directory followed by "/" and the relative name.
    std::string operator/(const std::string& name) const { return Dir / name; }

    /// The content of a file below the directory; empty when it cannot be read.
    std::string read(const std::string& name) const {
        std::ifstream in(Dir / name, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    /// Writes a file below the directory; returns its full path.
    std::string write(const std::string& name, const std::string& content) const {
        return Dir.writeFile(name, content);
    }
    /// Makes a directory below the directory; returns its full path.
    std::string makeDir(const std::string& name) const { return Dir.makeDir(name); }
    /// Copies a file of the installation tree (or any file) into the directory under name, with
    /// the source's permission bits.
    void copyIn(const std::string& source, const std::string& name) const {
        std::ifstream in(source, std::ios::binary);
        if (!in) {
            throw std::runtime_error("cannot read " + source);
        }
        std::ostringstream content;
        content << in.rdbuf();
        const std::string target = Dir.writeFile(name, content.str());
        struct stat status;
        if (::stat(source.c_str(), &status) == 0) {
            ::chmod(target.c_str(), status.st_mode & 07777);
        }
    }

private:
    TestTempDir Dir;
    bool HadOld = false;
    std::string Old;
};
