// Tests of the file-backed registry.
#include "PLTregistry.h"
#include "PLTerror.h"
#include "TestPlatformRoot.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Keys are created or opened under a root, used through handles and closed again, while their
// contents live in one text file per root below the test's own directory. The small helpers wrap
// the calls and check errors, so the tests can compare whole lists of names and byte strings. Each
// test starts with a TestPlatformRoot, which must exist before the first registry call and outlive
// the last. Several tests also read or replace the stored file directly, which ties them to its
// text format as well as to the calls.
PLTregistryKey create(PLTregistryKey base, const char* path) {
    PLTregistryKey key = 0;
    EXPECT_TRUE(PLTregCreateKey(base, path, key)) << path << " " << PLTlastError();
    return key;
}

// The size passed includes the terminating NUL, so "second" is stored as 7 bytes.
void setString(PLTregistryKey key, const std::string& name, const std::string& text) {
    EXPECT_TRUE(
        PLTregSetValue(key, name.c_str(), PLT_REG_SZ, text.c_str(), static_cast<uint32_t>(text.size() + 1)));
}

// The bytes are taken out by shifts, lowest first, so the stored data does not depend on the host:
// 7 becomes 07 00 00 00.
void setDword(PLTregistryKey key, const char* name, uint32_t number) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
        static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
    EXPECT_TRUE(PLTregSetValue(key, name, PLT_REG_DWORD, bytes, 4));
}

// The value's type and bytes; false when it cannot be read.
bool query(PLTregistryKey key, const std::string& name, uint32_t& type, std::string& data) {
    // Read in two steps: a call without a buffer gives the size, then a second call copies into a
    // string of that size.
    uint32_t size = 0;
    if (!PLTregQueryValue(key, name.c_str(), &type, nullptr, &size)) {
        return false;
    }
    data.assign(size, '\0');
    // A value of no bytes is read with a null buffer, so an empty value still counts as readable.
    return PLTregQueryValue(key, name.c_str(), &type, size ? &data[0] : nullptr, &size);
}

Names subKeys(PLTregistryKey key) {
    Names names;
    std::string name;
    // Indexes run from 0 until a call fails. Any failure ends the loop, so the error is checked
    // afterwards to tell the end of the list from a real fault.
    for (uint32_t i = 0; PLTregEnumKey(key, i, name); ++i) {
        names.push_back(name);
    }
    EXPECT_EQ(PLT_ERROR_NO_MORE_ITEMS, PLTlastError());
    return names;
}

Names valueNames(PLTregistryKey key) {
    Names names;
    std::string name;
    for (uint32_t i = 0; PLTregEnumValue(key, i, name, nullptr); ++i) {
        names.push_back(name);
    }
    EXPECT_EQ(PLT_ERROR_NO_MORE_ITEMS, PLTlastError());
    return names;
}

} // namespace

TEST(PLTregistry, ValuesOfEveryKindSurviveTheFile) {
    TestPlatformRoot root;
    // Most data is built with an explicit length, since a string made from a bare literal would
    // stop at its first NUL. The DWORD 07 00 00 00 would shrink to one byte.
    struct Case {
        std::string name;
        uint32_t type;
        std::string data;
    } cases[] = {
        {"EventMessageFile", PLT_REG_SZ, std::string("\"/opt/kova dir/KOVA\"\0", 21)},
        {"TypesSupported", PLT_REG_DWORD, std::string("\x07\0\0\0", 4)},
        // Names and texts with the characters the file escapes.
        {"quote\" back\\slash\ttab", PLT_REG_SZ, std::string("line\r\nnext\x01\x7f\xc3\xa9\0", 15)},
        {"", PLT_REG_SZ, std::string("the default value\0", 18)},
        // A text without its NUL, or with one inside, is kept byte for byte.
        {"unterminated", PLT_REG_SZ, "abc"},
        {"inner NUL", PLT_REG_SZ, std::string("a\0b\0", 4)},
        {"empty", PLT_REG_BINARY, ""},
        {"bytes", PLT_REG_BINARY, std::string("\0\xff\x10", 3)},
        // A DWORD of the wrong size and an unnamed type stay what they are.
        {"short dword", PLT_REG_DWORD, "\x01\x02"},
        {"odd type", 0x12345, "x"},
    };
    PLTregistryKey key = create(PLT_HKEY_LOCAL_MACHINE, "SYSTEM\\Values");
    for (const Case& c : cases) {
        EXPECT_TRUE(
            PLTregSetValue(key, c.name.c_str(), c.type, c.data.data(), static_cast<uint32_t>(c.data.size())));
    }
    EXPECT_TRUE(PLTregCloseKey(key));

    // Read back through a fresh handle, opened for reading only, after the writing one is closed.
    PLTregistryKey reopened = 0;
    ASSERT_TRUE(PLTregOpenKey(PLT_HKEY_LOCAL_MACHINE, "SYSTEM\\Values", PLT_KEY_READ, reopened));
    for (const Case& c : cases) {
        uint32_t type = 0;
        std::string data;
        ASSERT_TRUE(query(reopened, c.name, type, data)) << c.name;
        EXPECT_EQ(c.type, type) << c.name;
        EXPECT_EQ(c.data, data) << c.name;
    }
    EXPECT_TRUE(PLTregCloseKey(reopened));

    const std::string file = root.read("registry/HKEY_LOCAL_MACHINE");
    // Position 0 means the heading opens the file, not merely that it occurs somewhere.
    EXPECT_EQ(0u, file.find("KOVA registry 1\n"));
    // The file's text form is pinned down here: a string has its quotes escaped and its final NUL
    // left out, and a DWORD is written as a number, so the bytes 07 00 00 00 read 00000007.
    EXPECT_NE(std::string::npos,
              file.find("\n[SYSTEM\\Values]\n\"EventMessageFile\"=\"\\\"/opt/kova dir/KOVA\\\"\"\n"
                        "\"TypesSupported\"=dword:00000007\n"));
    EXPECT_NE(std::string::npos, file.find("\"bytes\"=hex(3):00,ff,10\n"));
    // Nothing of a change is left beside the file.
    EXPECT_EQ("", root.read("registry/.kova-tmp"));
}

TEST(PLTregistry, EachRootHasItsOwnFile) {
    TestPlatformRoot root;
    const PLTregistryKey roots[] = {PLT_HKEY_CLASSES_ROOT, PLT_HKEY_CURRENT_USER, PLT_HKEY_LOCAL_MACHINE,
                                    PLT_HKEY_USERS, PLT_HKEY_CURRENT_CONFIG};
    for (PLTregistryKey rootKey : roots) {
        // Each root stores its own key number under the same name, so roots sharing a file would
        // overwrite one another.
        setDword(rootKey, "Root", rootKey);
    }
    for (PLTregistryKey rootKey : roots) {
        uint32_t type = 0;
        std::string data;
        ASSERT_TRUE(query(rootKey, "Root", type, data));
        // setDword puts the lowest byte first, so data[0] is compared with the low byte of the
        // root's number.
        EXPECT_EQ(static_cast<char>(rootKey & 0xFF), data[0]);
    }
    EXPECT_NE("", root.read("registry/HKEY_CURRENT_CONFIG"));
    PLTregistryKey key = 0;
    // Neither number is one of the roots above or a handle given out by an open, so there is no
    // base to create under.
    EXPECT_FALSE(PLTregCreateKey(0x80000004, "X", key));
    EXPECT_FALSE(PLTregCreateKey(12345, "X", key));
}

TEST(PLTregistry, NamesCompareWithoutCaseAndKeepTheirFirstCase) {
    TestPlatformRoot root;
    PLTregistryKey key = create(PLT_HKEY_LOCAL_MACHINE, "Software\\Kova");
    // Creating walks through the keys that already exist in another case and adds only Sub, so the
    // root still lists a single key, spelled as it was first written.
    PLTregistryKey same = create(PLT_HKEY_LOCAL_MACHINE, "SOFTWARE\\KOVA\\Sub");
    EXPECT_EQ(Names{"Software"}, subKeys(PLT_HKEY_LOCAL_MACHINE));
    EXPECT_EQ(Names{"Sub"}, subKeys(key));

    setString(key, "Name", "first");
    setString(same, "ignored", "x");
    // This replaces the data of "Name" and adds no second value.
    setString(key, "NAME", "second");
    EXPECT_EQ(Names{"Name"}, valueNames(key));
    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(query(key, "nAmE", type, data));
    // Length 7 takes in the literal's NUL, which setString stored too.
    EXPECT_EQ(std::string("second", 7), data);
    PLTregCloseKey(key);
    PLTregCloseKey(same);
}

TEST(PLTregistry, KeyPathsSkipEmptyNamesAndRefuseControlBytes) {
    TestPlatformRoot root;
    // Without the C escapes the path is \A\\B\, whose leading, doubled and trailing separators
    // give empty names. What remains is A\B.
    PLTregistryKey key = create(PLT_HKEY_LOCAL_MACHINE, "\\A\\\\B\\");
    setDword(key, "Here", 1);
    PLTregistryKey other = 0;
    ASSERT_TRUE(PLTregOpenKey(PLT_HKEY_LOCAL_MACHINE, "A\\B", PLT_KEY_READ, other));
    // With no buffer the query only reports a size, which is enough to show that the value is
    // there.
    uint32_t size = 0;
    EXPECT_TRUE(PLTregQueryValue(other, "Here", nullptr, nullptr, &size));
    // An empty path opens the base again.
    PLTregistryKey again = 0;
    ASSERT_TRUE(PLTregOpenKey(other, "", PLT_KEY_READ, again));
    EXPECT_TRUE(PLTregQueryValue(again, "Here", nullptr, nullptr, &size));

    PLTregistryKey refused = 0;
    EXPECT_FALSE(PLTregCreateKey(PLT_HKEY_LOCAL_MACHINE, "A\\bad\nname", refused));
    EXPECT_EQ(PLT_ERRNO_BASE | EINVAL, PLTlastError());
    PLTregistryKey a = 0;
    ASSERT_TRUE(PLTregOpenKey(PLT_HKEY_LOCAL_MACHINE, "a", PLT_KEY_READ, a));
    // The refused path also began with A, so the list shows that it left no key behind.
    EXPECT_EQ(Names{"B"}, subKeys(a));
    for (PLTregistryKey k : {key, other, again, a}) {
        EXPECT_TRUE(PLTregCloseKey(k));
    }
    // The handle was closed in the loop, and a second close must fail.
    EXPECT_FALSE(PLTregCloseKey(key));
}

TEST(PLTregistry, MissingThingsAreNotFound) {
    TestPlatformRoot root;
    PLTregistryKey key = 0;
    // Nothing has been written: there is no file at all.
    EXPECT_FALSE(PLTregOpenKey(PLT_HKEY_LOCAL_MACHINE, "Nowhere", PLT_KEY_READ, key));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
    uint32_t size = 0;
    EXPECT_FALSE(PLTregQueryValue(PLT_HKEY_LOCAL_MACHINE, "Missing", nullptr, nullptr, &size));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());

    // From here on the key exists, so the error is about the value or subkey asked for.
    key = create(PLT_HKEY_LOCAL_MACHINE, "Here");
    EXPECT_FALSE(PLTregQueryValue(key, "Missing", nullptr, nullptr, &size));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
    EXPECT_FALSE(PLTregDeleteValue(key, "Missing"));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
    EXPECT_FALSE(PLTregDeleteKey(key, "Missing"));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
    PLTregCloseKey(key);
}

TEST(PLTregistry, AValueLargerThanTheBufferIsNotCopied) {
    TestPlatformRoot root;
    setString(PLT_HKEY_LOCAL_MACHINE, "Text", "twelve bytes");
    char buffer[8] = "unset";
    // The size goes in as the room in the buffer, 8, and comes back as the room needed: 12
    // characters and the NUL make 13.
    uint32_t size = sizeof buffer;
    uint32_t type = 0;
    EXPECT_FALSE(PLTregQueryValue(PLT_HKEY_LOCAL_MACHINE, "Text", &type, buffer, &size));
    EXPECT_EQ(PLT_ERRNO_BASE | ERANGE, PLTlastError());
    EXPECT_EQ(13u, size);
    EXPECT_STREQ("unset", buffer);
}

TEST(PLTregistry, EnumerationListsValuesInWritingOrderAndKeysSorted) {
    TestPlatformRoot root;
    PLTregistryKey key = create(PLT_HKEY_CURRENT_USER, "Enum");
    // Each name is written both as a value and as a subkey, in the same order, so the two lists
    // below differ only by how they are enumerated.
    for (const char* name : {"zeta", "Alpha", "mid"}) {
        setDword(key, name, 1);
        PLTregCloseKey(create(key, name));
    }
    EXPECT_EQ((Names{"zeta", "Alpha", "mid"}), valueNames(key));
    EXPECT_EQ((Names{"Alpha", "mid", "zeta"}), subKeys(key));
    uint32_t type = 0;
    std::string name;
    ASSERT_TRUE(PLTregEnumValue(key, 1, name, &type));
    EXPECT_EQ(PLT_REG_DWORD, type);
    PLTregCloseKey(key);
}

TEST(PLTregistry, DeletingAKeyNeedsItToHaveNoSubkeys) {
    TestPlatformRoot root;
    PLTregistryKey parent = create(PLT_HKEY_LOCAL_MACHINE, "Parent");
    // One call makes both missing keys, Child and Grandchild, and the handle is for the last of
    // them.
    PLTregistryKey child = create(parent, "Child\\Grandchild");
    EXPECT_FALSE(PLTregDeleteKey(parent, "Child"));
    EXPECT_EQ(PLT_ERROR_ACCESS_DENIED, PLTlastError());
    // Keys go from the innermost outwards. The handle still open on Grandchild does not prevent
    // its removal.
    EXPECT_TRUE(PLTregDeleteKey(parent, "child\\GRANDCHILD"));
    EXPECT_TRUE(PLTregDeleteKey(PLT_HKEY_LOCAL_MACHINE, "Parent\\Child"));
    EXPECT_EQ(Names{}, subKeys(parent));
    // A handle to a key that is gone finds nothing.
    uint32_t size = 0;
    EXPECT_FALSE(PLTregQueryValue(child, "x", nullptr, nullptr, &size));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
    EXPECT_FALSE(PLTregSetValue(child, "x", PLT_REG_BINARY, "", 0));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
    // An empty path stands for the base key itself, and that cannot be deleted this way.
    EXPECT_FALSE(PLTregDeleteKey(parent, ""));
    PLTregCloseKey(child);
    PLTregCloseKey(parent);
}

TEST(PLTregistry, AKeyOpenedForReadingRefusesChanges) {
    TestPlatformRoot root;
    PLTregCloseKey(create(PLT_HKEY_LOCAL_MACHINE, "ReadOnly"));
    PLTregistryKey key = 0;
    ASSERT_TRUE(PLTregOpenKey(PLT_HKEY_LOCAL_MACHINE, "ReadOnly", PLT_KEY_READ, key));
    // The store itself accepts changes, as the create above showed, so these refusals come from
    // the access the handle was opened with.
    EXPECT_FALSE(PLTregSetValue(key, "x", PLT_REG_BINARY, "", 0));
    EXPECT_EQ(PLT_ERROR_ACCESS_DENIED, PLTlastError());
    PLTregistryKey sub = 0;
    EXPECT_FALSE(PLTregCreateKey(key, "Sub", sub));
    EXPECT_EQ(PLT_ERROR_ACCESS_DENIED, PLTlastError());
    EXPECT_FALSE(PLTregDeleteValue(key, "x"));
    EXPECT_EQ(PLT_ERROR_ACCESS_DENIED, PLTlastError());
    // Flushing changes no content, so a handle for reading may do it.
    EXPECT_TRUE(PLTregFlushKey(key));
    PLTregCloseKey(key);
}

TEST(PLTregistry, AStoreThatCannotBeWrittenIsOpenedForReadingOnly) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind root";
    }
    TestPlatformRoot root;
    PLTregCloseKey(create(PLT_HKEY_LOCAL_MACHINE, "Locked"));
    // Write permission is taken from the directory and not from the file in it, so a store counts
    // as writable only if its directory is.
    ASSERT_EQ(0, ::chmod((root / "registry").c_str(), 0555));
    PLTregistryKey key = 0;
    // Full access is refused at the open itself and not at the first change, while the same key
    // still opens for reading.
    EXPECT_FALSE(PLTregOpenKey(PLT_HKEY_LOCAL_MACHINE, "Locked", PLT_KEY_ALL_ACCESS, key));
    EXPECT_EQ(PLT_ERROR_ACCESS_DENIED, PLTlastError());
    EXPECT_TRUE(PLTregOpenKey(PLT_HKEY_LOCAL_MACHINE, "Locked", PLT_KEY_READ, key));
    // A root is used without an open, so here the write itself has to report the refusal.
    EXPECT_FALSE(PLTregSetValue(PLT_HKEY_LOCAL_MACHINE, "x", PLT_REG_BINARY, "", 0));
    EXPECT_EQ(PLT_ERROR_ACCESS_DENIED, PLTlastError());
    PLTregCloseKey(key);
    ::chmod((root / "registry").c_str(), 0755);
}

TEST(PLTregistry, ADamagedFileIsRefusedAndKept) {
    TestPlatformRoot root;
    // The value is stored properly first, so the failure below comes from the damaged text and not
    // from a value that was never there.
    setDword(PLT_HKEY_LOCAL_MACHINE, "x", 1);
    // The heading is intact, and only zz, which is no hexadecimal number, spoils the file.
    const std::string damaged = "KOVA registry 1\n[]\n\"x\"=dword:zz\n";
    root.write("registry/HKEY_LOCAL_MACHINE", damaged);
    uint32_t size = 0;
    EXPECT_FALSE(PLTregQueryValue(PLT_HKEY_LOCAL_MACHINE, "x", nullptr, nullptr, &size));
    EXPECT_EQ(PLT_ERRNO_BASE | EBADMSG, PLTlastError());
    // A change to another value is refused as well: writing the file anew would lose whatever
    // could not be read from it.
    EXPECT_FALSE(PLTregSetValue(PLT_HKEY_LOCAL_MACHINE, "y", PLT_REG_BINARY, "", 0));
    EXPECT_EQ(damaged, root.read("registry/HKEY_LOCAL_MACHINE"));
}

// Four threads change keys of their own, but all in the one file of this root. If two of them read
// it and then both wrote it back, one change would be lost, and the counts at the end would show
// it.
TEST(PLTregistryThreads, ConcurrentChangesAreAllKept) {
    TestPlatformRoot root;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                PLTregistryKey key = 0;
                const std::string path = "Threads\\T" + std::to_string(t);
                // A failure inside a thread is not reported there. It leaves a value missing, so
                // the count below falls short of 10.
                if (PLTregCreateKey(PLT_HKEY_LOCAL_MACHINE, path.c_str(), key)) {
                    const std::string name = "v" + std::to_string(i);
                    PLTregSetValue(key, name.c_str(), PLT_REG_BINARY, "x", 1);
                    PLTregCloseKey(key);
                }
            }
        });
    }
    // All writers must have ended before the keys are counted.
    for (std::thread& thread : threads) {
        thread.join();
    }
    PLTregistryKey key = 0;
    ASSERT_TRUE(PLTregOpenKey(PLT_HKEY_LOCAL_MACHINE, "Threads", PLT_KEY_READ, key));
    // Subkeys are listed sorted, so the order in which the threads got to run does not matter.
    EXPECT_EQ((Names{"T0", "T1", "T2", "T3"}), subKeys(key));
    for (int t = 0; t < 4; ++t) {
        PLTregistryKey sub = 0;
        ASSERT_TRUE(PLTregOpenKey(key, ("T" + std::to_string(t)).c_str(), PLT_KEY_READ, sub));
        EXPECT_EQ(10u, valueNames(sub).size());
        PLTregCloseKey(sub);
    }
    PLTregCloseKey(key);
}
