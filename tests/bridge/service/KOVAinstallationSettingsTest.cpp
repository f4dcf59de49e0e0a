// Tests of the installation settings: the shipped file, and what a broken one gives.
#include "KOVAinstallationSettings.h"
#include "COLerror.h"
#include "TestExecutableDirectory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

// The tests look settings up by name in an Installation.conf placed in a test executable
// directory, and compare either the value or the error raised. The first checks the shipped file's
// permissions and then reads a copy of it; the others write small files of their own to pin down
// how a missing name and odd lines are treated. Each test makes its own directory object before
// its first lookup, since the file is sought there.
const std::string Shipped = std::string(KOVA_INSTALLATION_TREE) + "/Installation.conf";

// Gives the description of the COLerror that the lookup raises, or "no error" when a value comes
// back. The code check does not end the function, so a wrong code still lets the caller compare
// the text.
std::string errorOf(const char* name) {
    try {
        KOVAinstallationSettings::value(name);
    } catch (const COLerror& error) {
        EXPECT_EQ(0x80000100u, error.Code());
        return error.Description();
    }
    return "no error";
}

TEST(KOVAinstallationSettings, ShippedValues) {
    struct stat status {};
    ASSERT_EQ(0, ::stat(Shipped.c_str(), &status));
    // The mask drops the file type bits and keeps the set-id and sticky bits: a regular file's
    // 0100600 becomes 0600, while 0640 or 04600 would fail.
    EXPECT_EQ(0600u, status.st_mode & 07777);

    TestExecutableDirectory directory;
    directory.copyIn(Shipped, "Installation.conf");
    const struct {
        COLstring (*Read)();
        const char* Value;
    } cases[] = {
        {&KOVAinstallationSettings::initialMessagingPassword, "tqRWa908"},
        {&KOVAinstallationSettings::defaultKeyStorePassword, "mossfern"},
        {&KOVAinstallationSettings::defaultServiceKey, "k7w4q9"},
        {&KOVAinstallationSettings::defaultServiceSeed, "740385617294058316927340"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.Value, c.Read().c_str());
    }
    // Class names of our own: present, fully qualified.
    for (COLstring (*read)() : {&KOVAinstallationSettings::substitutionCipherClass,
                                &KOVAinstallationSettings::passwordEncryptionClass,
                                &KOVAinstallationSettings::serviceSpawnerClass}) {
        EXPECT_NE(nullptr, std::strchr(read().c_str(), '.'));
    }
}

TEST(KOVAinstallationSettings, MissingFileOrName) {
    TestExecutableDirectory directory;
    const std::string path = directory / "Installation.conf";
    EXPECT_EQ("The installation setting DefaultKeyStorePassword is not set in " + path + ".",
              errorOf("DefaultKeyStorePassword"));

    // The directory object stays the same, so the lookups below must see a file that was absent at
    // the first one.
    directory.write("Installation.conf", "InitialMessagingPassword=x\n");
    EXPECT_EQ("The installation setting DefaultKeyStorePassword is not set in " + path + ".",
              errorOf("DefaultKeyStorePassword"));
    // Shows that the new file was read, so the error before it comes from the missing name.
    EXPECT_STREQ("x", KOVAinstallationSettings::initialMessagingPassword().c_str());
}

TEST(KOVAinstallationSettings, LinesOfTheFile) {
    TestExecutableDirectory directory;
    // The longer name stands before DefaultServiceKey, so matching by prefix would wrongly give
    // "other name". Splitting at the first equals sign turns "a=b c " into the value whole.
    directory.write("Installation.conf", "# DefaultServiceKey=commented\r\n"
                                         "#DefaultServiceSeed=commented\n"
                                         "\n"
                                         "Unknown=ignored\n"
                                         "no equals sign\n"
                                         "DefaultServiceKeyLonger=other name\n"
                                         "DefaultServiceKey=a=b c \r\n"
                                         "DefaultServiceKey=second\n"
                                         "SubstitutionCipherClass=\n"
                                         "ServiceSpawnerClass=last line");
    const struct {
        const char* Name;
        const char* Value; // null: not set
    } cases[] = {
        {"DefaultServiceKey", "a=b c "},      // the first line wins; the value as it stands, less its CR
        {"DefaultServiceSeed", nullptr},      // only in a comment
        {"Unknown", "ignored"},               // unknown to the service, still read
        {"SubstitutionCipherClass", ""},      // set, empty
        {"ServiceSpawnerClass", "last line"}, // no line end
        {"no equals sign", nullptr},
    };
    for (const auto& c : cases) {
        if (c.Value) {
            EXPECT_STREQ(c.Value, KOVAinstallationSettings::value(c.Name).c_str()) << c.Name;
        } else {
            // Any COLerror with the expected code will do here; its text is not compared.
            EXPECT_NE("no error", errorOf(c.Name)) << c.Name;
        }
    }
}

} // namespace
