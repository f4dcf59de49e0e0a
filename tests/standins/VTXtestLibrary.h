// VTXtestLibrary.h - the HL7 engine library as the tests reach it: loaded with dlopen from the
// test executable's directory by its file name and bound with dlsym, as the bridge binds it;
// and engines and tables that hold one reference for the length of a test.
#pragma once

#include "VTXengine.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

// The 22 functions: VTX_FUNCTIONS(X) applies X to each name.
// clang-format off
#define VTX_FUNCTIONS(X)                                                                                    \
    X(VTXengineCreate) X(VTXengineAddRef) X(VTXengineRelease) X(VTXengineLoad) X(VTXengineParseMessageA)     \
    X(VTXengineGetAckMessageIndex) X(VTXengineGenerateAckFromMessage)                                        \
    X(VTXtableCreate) X(VTXtableAddRef) X(VTXtableRelease) X(VTXtableSubTable) X(VTXtableCountOfColumn)      \
    X(VTXtableCountOfRow) X(VTXtableCountOfSubTable) X(VTXtableColumnType) X(VTXtableGetStringA)             \
    X(VTXtableGetDouble) X(VTXtableGetInteger) X(VTXtableGetDateTime)                                        \
    X(VTXdateTimeAddRef) X(VTXdateTimeRelease) X(VTXdateTimeGetDATE)
// clang-format on

/// The 22 functions, named as the library exports them.
struct VTXtestLibrary {
#define VTX_MEMBER(name) decltype(&::name) name = nullptr;
    VTX_FUNCTIONS(VTX_MEMBER)
#undef VTX_MEMBER

    /// The directory of the running test executable.
    static std::string executableDirectory() {
        char path[4096];
        const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (length <= 0) {
            throw std::runtime_error("no executable path");
        }
        const std::string text(path, size_t(length));
        return text.substr(0, text.rfind('/'));
    }
    /// A file beside the test executable.
    static std::string beside(const std::string& name) { return executableDirectory() + "/" + name; }
    /// A fixture of the tests' source folder.
    static std::string fixture(const std::string& name) {
        return std::string(VTX_TEST_FIXTURES) + "/" + name;
    }

    /// The library, loaded once for the whole run and kept loaded.
    static const VTXtestLibrary& get() {
        static const VTXtestLibrary library;
        return library;
    }

private:
    VTXtestLibrary() {
        void* handle = ::dlopen(beside("VTX_LIB3.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
        }
#define VTX_BIND(name) name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));
        VTX_FUNCTIONS(VTX_BIND)
#undef VTX_BIND
    }
};

inline const VTXtestLibrary& vtx() { return VTXtestLibrary::get(); }

/// An engine holding one reference, released at the end.
class VTXtestEngine {
public:
    VTXtestEngine() {
        EXPECT_EQ(VTX_OK, vtx().VTXengineCreate(&Handle));
        EXPECT_EQ(VTX_OK, vtx().VTXengineAddRef(Handle));
    }
    /// An engine loaded with that definition file.
    explicit VTXtestEngine(const std::string& fileName) : VTXtestEngine() {
        EXPECT_EQ(VTX_OK, load(fileName)) << fileName;
    }
    ~VTXtestEngine() { EXPECT_EQ(VTX_OK, vtx().VTXengineRelease(Handle)); }
    VTXtestEngine(const VTXtestEngine&) = delete;
    VTXtestEngine& operator=(const VTXtestEngine&) = delete;

    VTXresult load(const std::string& fileName) const {
        return vtx().VTXengineLoad(Handle, fileName.c_str());
    }
    /// The generated acknowledgement, or the result code as "error N".
    std::string generate(const std::string& message) const {
        const char* ack = nullptr;
        const VTXresult result = vtx().VTXengineGenerateAckFromMessage(Handle, message.c_str(), &ack);
        return result == VTX_OK ? std::string(ack) : "error " + std::to_string(result);
    }

    VTXhandle Handle = 0;
};

/// A table holding one reference, released at the end.
class VTXtestTable {
public:
    VTXtestTable() {
        EXPECT_EQ(VTX_OK, vtx().VTXtableCreate(&Handle));
        EXPECT_EQ(VTX_OK, vtx().VTXtableAddRef(Handle));
    }
    ~VTXtestTable() { EXPECT_EQ(VTX_OK, vtx().VTXtableRelease(Handle)); }
    VTXtestTable(const VTXtestTable&) = delete;
    VTXtestTable& operator=(const VTXtestTable&) = delete;

    /// Parses the message into this table; Index receives the message index.
    VTXresult parse(const VTXtestEngine& engine, const std::string& message) {
        return vtx().VTXengineParseMessageA(engine.Handle, message.c_str(), &Index, Handle);
    }

    VTXhandle Handle = 0;
    uint32_t Index = 0xFFFFFFFF;
};

/// Counts and cells of any table handle; a failed call gives a value that no table has.
inline uint32_t VTXcount(VTXresult (*count)(VTXhandle, uint32_t*), VTXhandle table) {
    uint32_t value = 0xFFFFFFFF;
    count(table, &value);
    return value;
}
inline std::string VTXtext(VTXhandle table, uint32_t column, uint32_t row) {
    const char* text = nullptr;
    const VTXresult result = vtx().VTXtableGetStringA(table, column, row, &text);
    return result == VTX_OK ? std::string(text) : "error " + std::to_string(result);
}
inline VTXhandle VTXsubTable(VTXhandle table, uint32_t row, uint32_t index) {
    VTXhandle subTable = 0;
    vtx().VTXtableSubTable(table, row, index, &subTable);
    return subTable;
}
