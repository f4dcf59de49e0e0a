// Tests of the registry wrapper over the platform's file-backed registry.
#include "REGregistry.h"
#include "COLerror.h"
#include "COLtestSupport.h"
#include "PLTregistry.h"
#include "TestPlatformRoot.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Collects value names from the current position to the end and never rewinds. A second call
// returns nothing unless moveToFirstEnum came between or a value was added meanwhile.
Names enumValues(REGregistry& registry) {
    Names names;
    COLstring name;
    while (registry.readEnumValue(name, nullptr)) {
        names.push_back(name.c_str());
    }
    return names;
}

// The subkey counterpart of enumValues. It moves the same position in the registry object, so a
// caller wanting the full list after any other enumeration has to rewind first.
Names enumKeys(REGregistry& registry) {
    Names names;
    COLstring name;
    while (registry.readEnumKey(name)) {
        names.push_back(name.c_str());
    }
    return names;
}

// Stores a value of any type and size at the key path below the local machine.
void storeRaw(const char* path, const char* name, uint32_t type, const std::string& data) {
    // A failed assertion here leaves only this helper: the calling test runs on and fails at its
    // own checks.
    PLTregistryKey key = 0;
    ASSERT_TRUE(PLTregCreateKey(PLT_HKEY_LOCAL_MACHINE, path, key));
    // The size is stored exactly as given, so the caller decides whether a string carries its
    // final NUL.
    ASSERT_TRUE(PLTregSetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size())));
    PLTregCloseKey(key);
}

} // namespace

TEST(REGregistry, OnlyTheRootKeysAreAccepted) {
    for (REGkey root : {REG_HKEY_CLASSES_ROOT, REG_HKEY_CURRENT_USER, REG_HKEY_LOCAL_MACHINE, REG_HKEY_USERS,
                        REG_HKEY_CURRENT_CONFIG}) {
        REGregistry registry(root);
        EXPECT_EQ(root, registry.rootKey());
        EXPECT_TRUE(registry.lazyWrite());
    }
    // 0x80000004 lies between accepted roots and 0x80000006 just past them, so a plain range check
    // would not pass this test.
    for (REGkey other : {0x80000004u, 0x80000006u, 0u, 1u}) {
        expectPrecondition("RootKey == (( HKEY ) 0x80000002 ) || RootKey == (( HKEY ) 0x80000000 ) || "
                           "RootKey == (( HKEY ) 0x80000005 ) || RootKey == (( HKEY ) 0x80000001 ) || "
                           "RootKey == (( HKEY ) 0x80000003 )",
                           [&] { REGregistry registry(other); });
    }
}

TEST(REGregistry, ReadsGiveTheDefaultForMissingAndDifferentlyTypedValues) {
    TestPlatformRoot root;
    // Six letters and the NUL make the 7 bytes. The explicit length is needed, since std::string
    // would otherwise stop at the first NUL.
    storeRaw("Kova", "Text", PLT_REG_SZ, std::string("a text\0", 7));
    // The bytes are little-endian: 2a 00 00 00 is 0x2a, which reads back as 42.
    storeRaw("Kova", "Number", PLT_REG_DWORD, std::string("\x2a\0\0\0", 4));
    storeRaw("Kova", "Two", PLT_REG_DWORD, std::string("\x02\0\0\0", 4));
    storeRaw("Kova", "Wide", PLT_REG_DWORD, std::string("\x01\0\0\0\0\0\0\0", 8));
    storeRaw("Kova", "Bytes", PLT_REG_BINARY, std::string("\x01\0\0\0", 4));
    // Only the six characters are stored, so the read has to end the string by the stored size and
    // not by a terminator.
    storeRaw("Kova", "Unterminated", PLT_REG_SZ, "no NUL");
    REGregistry registry(REG_HKEY_LOCAL_MACHINE);
    registry.openKey("Kova", false);

    // "text" finds the value stored as "Text": value names match without regard to case.
    struct StringCase {
        const char* name;
        const char* expected;
    } strings[] = {
        {"Text", "a text"},     {"text", "a text"},    {"Unterminated", "no NUL"},
        {"Missing", "default"}, {"Number", "default"}, {"Bytes", "default"},
    };
    for (const StringCase& c : strings) {
        EXPECT_STREQ(c.expected, registry.readString(c.name, "default").c_str()) << c.name;
    }
    // A null default is allowed and gives an empty string.
    EXPECT_STREQ("", registry.readString("Missing", nullptr).c_str());

    struct IntegerCase {
        const char* name;
        int expected;
    } integers[] = {
        {"Number", 42},
        {"Missing", -7},
        {"Text", -7},
        {"Bytes", -7},
        // More than four bytes do not fit.
        {"Wide", -7},
    };
    // -7 is stored nowhere, so getting it proves that the default was used.
    for (const IntegerCase& c : integers) {
        EXPECT_EQ(c.expected, registry.readInteger(c.name, -7)) << c.name;
    }

    // A stored 2 reads as false. The default is true here, so the result must come from the value
    // and not from a fallback.
    EXPECT_FALSE(registry.readBoolean("Two", true));
    EXPECT_TRUE(registry.readBoolean("Missing", true));
    EXPECT_FALSE(registry.readBoolean("Missing", false));
    EXPECT_TRUE(registry.readBoolean("Text", true));
}

TEST(REGregistry, WrittenValuesReadBack) {
    TestPlatformRoot root;
    REGregistry registry(REG_HKEY_CURRENT_USER);
    registry.openKey("Software\\Kova", true);
    registry.writeString("Name", "KOVA bridge");
    registry.writeInteger("Negative", -2);
    registry.writeBoolean("On", true);
    registry.writeBoolean("Off", false);
    // A value written under another type replaces the first.
    registry.writeInteger("Name", 5);

    // A second object reads the key, so the values must have gone through the registry and not
    // just through the writer's memory.
    REGregistry reader(REG_HKEY_CURRENT_USER);
    // Key paths ignore case too. With false as the second argument nothing is created, so the open
    // succeeds only by finding the key written above.
    reader.openKey("SOFTWARE\\KOVA", false);
    EXPECT_EQ(5, reader.readInteger("Name", 0));
    EXPECT_STREQ("fallback", reader.readString("Name", "fallback").c_str());
    EXPECT_EQ(-2, reader.readInteger("Negative", 0));
    // A boolean is stored as an integer: true reads back as 1.
    EXPECT_EQ(1, reader.readInteger("On", 0));
    EXPECT_TRUE(reader.readBoolean("On", false));
    EXPECT_FALSE(reader.readBoolean("Off", true));

    registry.deleteEntry("negative");
    // The reader opened its key before the deletion and still sees it, because each read goes to
    // the registry again.
    EXPECT_EQ(9, reader.readInteger("Negative", 9));
    uint32_t code = 0;
    EXPECT_EQ("The system cannot find the file specified.\r\n",
              errorOf([&] { registry.deleteEntry("Negative"); }, &code));
    EXPECT_EQ(0x80000500u, code);
}

TEST(REGregistry, ValuesLiveOnTheRootKeyWhileNoKeyIsOpen) {
    TestPlatformRoot root;
    REGregistry registry(REG_HKEY_LOCAL_MACHINE);
    registry.writeString("AtRoot", "root value");
    registry.openKey("Sub", true);
    EXPECT_STREQ("none", registry.readString("AtRoot", "none").c_str());
    // An empty path leaves Sub and goes back to the root key, where the first value was written.
    registry.openKey("", false);
    EXPECT_STREQ("root value", registry.readString("AtRoot", "none").c_str());
}

TEST(REGregistry, RelativePathsGoBelowTheCurrentKeyAndAbsoluteOnesBelowTheRoot) {
    TestPlatformRoot root;
    REGregistry registry(REG_HKEY_LOCAL_MACHINE);
    // Every missing key along the path is made.
    registry.openKey("SYSTEM\\CurrentControlSet\\Services", true);
    // Services is the current key by now, so this makes Services\EventLog. The leading backslash
    // further down makes a separate EventLog directly below the root.
    registry.openKey("EventLog", true);
    registry.writeString("Where", "relative");
    registry.openKey("\\EventLog", true);
    registry.writeString("Where", "absolute");

    REGregistry reader(REG_HKEY_LOCAL_MACHINE);
    reader.openKey("SYSTEM\\CurrentControlSet\\Services\\EventLog", false);
    EXPECT_STREQ("relative", reader.readString("Where", "").c_str());
    reader.openKey("\\EventLog", false);
    EXPECT_STREQ("absolute", reader.readString("Where", "").c_str());
    reader.openKey("\\SYSTEM", false);
    reader.openKey("CurrentControlSet", false);
    EXPECT_EQ(Names{"Services"}, enumKeys(reader));

    uint32_t code = 0;
    EXPECT_EQ("The system cannot find the file specified.\r\n",
              errorOf([&] { reader.openKey("Missing", false); }, &code));
    EXPECT_EQ(0x80000500u, code);
    // A failed open leaves the current key as it was.
    reader.moveToFirstEnum();
    // The rewind is needed because the earlier enumKeys left the position at the end; without it
    // the list would be empty even with the right key open.
    EXPECT_EQ(Names{"Services"}, enumKeys(reader));
}

TEST(REGregistry, SubkeysAreTestedAndDeleted) {
    TestPlatformRoot root;
    REGregistry registry(REG_HKEY_LOCAL_MACHINE);
    registry.openKey("Application\\KOVA\\Inner", true);
    // Creating the path made Inner the current key, so the test steps back up to name KOVA
    // relative to Application.
    registry.openKey("\\Application", false);
    EXPECT_TRUE(registry.subKeyExists("kova"));
    EXPECT_FALSE(registry.subKeyExists("Missing"));
    // A key that still has subkeys cannot be deleted: Inner has to go first.
    EXPECT_EQ("Access is denied.\r\n", errorOf([&] { registry.deleteSubKey("KOVA"); }));
    registry.deleteSubKey("KOVA\\Inner");
    registry.setLazyWrite(false);
    EXPECT_FALSE(registry.lazyWrite());
    EXPECT_FALSE(registry.subKeyExists("KOVA\\Inner"));
    registry.deleteSubKey("KOVA");
    EXPECT_FALSE(registry.subKeyExists("KOVA"));
    EXPECT_EQ("The system cannot find the file specified.\r\n",
              errorOf([&] { registry.deleteSubKey("KOVA"); }));
}

TEST(REGregistry, EnumerationRunsToItsEndAndStaysThere) {
    TestPlatformRoot root;
    REGregistry registry(REG_HKEY_LOCAL_MACHINE);
    registry.openKey("Enum", true);
    registry.writeString("First", "1");
    registry.writeInteger("Second", 2);
    registry.writeString("Third", "3");
    // Opening makes Beta the current key, so Alpha needs an absolute path to become its sibling
    // and not its child.
    registry.openKey("Beta", true);
    registry.openKey("\\Enum\\Alpha", true);
    registry.openKey("\\Enum", false);

    EXPECT_EQ((Names{"First", "Second", "Third"}), enumValues(registry));
    // The preset text shows that a read past the end leaves the output argument alone.
    COLstring name = "untouched";
    EXPECT_FALSE(registry.readEnumValue(name, nullptr));
    EXPECT_STREQ("untouched", name.c_str());
    // The position stayed at the end: a value written now is the next one.
    registry.writeString("Fourth", "4");
    EXPECT_EQ(Names{"Fourth"}, enumValues(registry));

    registry.moveToFirstEnum();
    COLstring value;
    std::vector<std::string> strings;
    while (registry.readEnumString(name, value)) {
        strings.push_back(std::string(name.c_str()) + "=" + value.c_str());
    }
    // The number is skipped.
    EXPECT_EQ((Names{"First=1", "Third=3", "Fourth=4"}), strings);

    // Values and subkeys share the one position.
    registry.moveToFirstEnum();
    EXPECT_TRUE(registry.readEnumValue(name, nullptr));
    // Reading one value moved the position to 1. The subkeys are ordered Alpha, Beta, so index 0
    // is passed over and only Beta is left.
    EXPECT_EQ(Names{"Beta"}, enumKeys(registry));
    registry.moveToFirstEnum();
    // Subkeys come sorted by name, though Beta was created first. Values come in the order
    // written: Fourth followed Third above.
    EXPECT_EQ((Names{"Alpha", "Beta"}), enumKeys(registry));
}

TEST(REGregistry, EnumeratingNeedsAnOpenKey) {
    TestPlatformRoot root;
    REGregistry registry(REG_HKEY_LOCAL_MACHINE);
    COLstring name;
    COLstring value;
    // Unlike reading and writing values, enumeration does not fall back to the root key.
    expectPrecondition("pMember->CurrentKey != 0", [&] { registry.readEnumValue(name, nullptr); });
    expectPrecondition("pMember->CurrentKey != 0", [&] { registry.readEnumString(name, value); });
    expectPrecondition("pMember->CurrentKey != 0", [&] { registry.readEnumKey(name); });
}

TEST(REGregistry, AKeyThatCannotBeWrittenIsOpenedForReading) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind root";
    }
    TestPlatformRoot root;
    {
        // The inner scope ends the writer before the permissions change.
        REGregistry writer(REG_HKEY_LOCAL_MACHINE);
        writer.openKey("Locked", true);
        writer.writeString("Value", "kept");
        writer.openKey("Inner", true);
    }
    ASSERT_EQ(0, ::chmod((root / "registry").c_str(), 0555));
    // A new object has to open the key under the reduced permissions.
    REGregistry registry(REG_HKEY_LOCAL_MACHINE);
    // Asking to create does not fail here: the existing key is opened with the rights that can be
    // had, and only the later write is refused.
    registry.openKey("Locked", true);
    EXPECT_STREQ("kept", registry.readString("Value", "").c_str());
    EXPECT_EQ("Access is denied.\r\n", errorOf([&] { registry.writeString("Value", "changed"); }));
    // Testing a subkey opens it with all rights, as a change would.
    EXPECT_FALSE(registry.subKeyExists("Missing"));
    // For a subkey that exists but may not be changed, the test throws instead of answering true
    // or false.
    EXPECT_EQ("Access is denied.\r\n", errorOf([&] { registry.subKeyExists("Inner"); }));
    ::chmod((root / "registry").c_str(), 0755);
}
