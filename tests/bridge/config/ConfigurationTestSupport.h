// ConfigurationTestSupport.h - a configuration tree of its own for each test, in a directory of
// its own, and the few helpers its tests share.
#pragma once

#include "AckEngineNoQsd.h"
#include "AckEngineQsd.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TestExecutableDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

inline std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

/// The bytes of a file; empty when it cannot be read.
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A Configuration bound to a root instance of its own, its path set.
struct BoundConfiguration {
    explicit BoundConfiguration(const std::string& path) {
        Record.initialize(Root.instance());
        Record.setPath(path.c_str());
    }
    TRErootInstance Root;
    Configuration Record;
};

/// A fresh type registry with the engine types, an executable's directory with the installation settings, and
/// a configuration whose file is Configuration.xml there.
class ConfigurationFixture : public testing::Test {
protected:
    ConfigurationFixture() {
        TREnamespace::shutdown();
        Directory.write("Installation.conf", "DefaultKeyStorePassword=mossfern\n"
                                             "DefaultServiceKey=k7w4q9\n"
                                             "DefaultServiceSeed=740385617294058316927340\n");
        // The forms find the engine types registered at the service's start.
        AckEngineQsd::sInitializeType();
        AckEngineNoQsd::sInitializeType();
        Tree = std::make_unique<BoundConfiguration>(Path);
    }
    ~ConfigurationFixture() override {
        Tree.reset();
        TREnamespace::shutdown();
    }

    /// A second tree that loads the file at path.
    std::unique_ptr<BoundConfiguration> loaded(const std::string& path) {
        auto tree = std::make_unique<BoundConfiguration>(path);
        tree->Record.load();
        return tree;
    }

    TestExecutableDirectory Directory;
    std::string Path = Directory / "Configuration.xml";
    std::unique_ptr<BoundConfiguration> Tree;
    Configuration& Config() { return Tree->Record; }
};
