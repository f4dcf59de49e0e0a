// TestTempDir.h - a temporary directory tree for file-system tests, removed with everything in it,
// and a guard that restores the working directory.
#pragma once

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class TestTempDir {
public:
    TestTempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/kova-test-XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            throw std::runtime_error("mkdtemp failed");
        }
        Path = pattern;
    }
    ~TestTempDir() {
        // FTW_PHYS: links are removed as links, never followed.
        nftw(
            Path.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) {
                ::remove(path);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }
    TestTempDir(const TestTempDir&) = delete;
    TestTempDir& operator=(const TestTempDir&) = delete;

    /// The directory, without a trailing "/".
    const std::string& path() const { return Path; }
    /// The directory followed by "/" and the relative name.
    std::string operator/(const std::string& name) const { return Path + "/" + name; }

    /// Writes a file with the given content below the directory; returns its full path.
    std::string writeFile(const std::string& name, const std::string& content = "") const {
        const std::string full = *this / name;
        std::ofstream out(full, std::ios::binary);
        out << content;
        return full;
    }
    /// Makes a directory below the directory; returns its full path.
    std::string makeDir(const std::string& name) const {
        const std::string full = *this / name;
        ::mkdir(full.c_str(), 0777);
        return full;
    }

private:
    std::string Path;
};

/// Puts the working directory back, whatever a test does in between.
class TestWorkingDirectory {
public:
    TestWorkingDirectory() {
        char buffer[4096];
        if (!getcwd(buffer, sizeof buffer)) {
            throw std::runtime_error("getcwd failed");
        }
        Saved = buffer;
    }
    ~TestWorkingDirectory() {
        if (chdir(Saved.c_str()) != 0) {
            std::abort();
        }
    }
    TestWorkingDirectory(const TestWorkingDirectory&) = delete;
    TestWorkingDirectory& operator=(const TestWorkingDirectory&) = delete;

private:
    std::string Saved;
};
