// TestPlatformRoot.h - points the platform layer's state (registry, services, event log) at a
// temporary directory for one test, and reads what it wrote there.
#pragma once

#include "TestTempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

class TestPlatformRoot {
public:
    TestPlatformRoot() {
        const char* old = std::getenv("KOVA_PLATFORM_ROOT");
        HadOld = old != nullptr;
        Old = old ? old : "";
        ::setenv("KOVA_PLATFORM_ROOT", Dir.path().c_str(), 1);
    }
    ~TestPlatformRoot() {
        if (HadOld) {
            ::setenv("KOVA_PLATFORM_ROOT", Old.c_str(), 1);
        } else {
            ::unsetenv("KOVA_PLATFORM_ROOT");
        }
    }
    TestPlatformRoot(const TestPlatformRoot&) = delete;
    TestPlatformRoot& operator=(const TestPlatformRoot&) = delete;

    /// The root directory, without a trailing "/".
    const std::string& path() const { return Dir.path(); }
    /// The root followed by "/" and the relative name.
    std::string operator/(const std::string& name) const { return Dir / name; }
    /// Where the service database keeps its units.
    std::string unitDirectory() const { return Dir / "systemd/system"; }

    /// The content of a file below the root; empty when it cannot be read.
    std::string read(const std::string& name) const {
        std::ifstream in(Dir / name, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    /// Writes a file below the root.
    void write(const std::string& name, const std::string& content) const { Dir.writeFile(name, content); }

private:
    TestTempDir Dir;
    bool HadOld = false;
    std::string Old;
};
