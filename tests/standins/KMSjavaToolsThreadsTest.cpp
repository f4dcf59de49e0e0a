// Tests of the stand-in Java launcher and KOVA MS's password tools, run as child processes from
// a copied installation tree, as the service runs them.
#include "KMStestRun.h"
#include "TestInstallationTree.h"
#include "TestPlatformRoot.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using KMStest::Result;

namespace {

// Runs the installation tree's Java launcher as a child process and checks the two password tools
// by what they print, the files they leave, their exit codes and the call log. Each tool takes its
// answers from standard input, one per line, and its class name from the tree's settings.
// Encryption and decryption build on one method that feeds a whole dialogue at once. The tests
// then compare files inside the tree, which each test gets afresh.
class KMSjavaToolsThreads : public ::testing::Test {
protected:
    std::string java() const { return Tree / "jdk1.4/bin/java"; }
    std::string cipherClass() const { return KMStest::setting(Tree, "SubstitutionCipherClass"); }
    std::string encryptionClass() const { return KMStest::setting(Tree, "PasswordEncryptionClass"); }

    Result cipher(const std::string& input) {
        return KMStest::run(java(), {"-Xmx256M", cipherClass()}, input);
    }
    Result encryption(const std::string& input) {
        return KMStest::run(java(), {"-Xmx256M", encryptionClass()}, input);
    }
    // The answers must come in the order the dialogue reads them: mode letter, input path, output
    // path, password. Encrypting sends two further "y" answers that decrypting does not.
    Result encrypt(const std::string& plain, const std::string& encrypted, const std::string& password) {
        return encryption("e\r" + plain + "\r" + encrypted + "\r" + password + "\ry\ry\r");
    }
    Result decrypt(const std::string& encrypted, const std::string& plain, const std::string& password) {
        return encryption("d\r" + encrypted + "\r" + plain + "\r" + password + "\r");
    }

    // Members are built in this order and destroyed in reverse, so the platform root exists before
    // the tree and outlasts it.
    TestPlatformRoot Root;
    TestInstallationTree Tree;
};

// Any failure of stat counts as absent, not only a missing file.
bool fileExists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

TEST_F(KMSjavaToolsThreads, TheCipherIsTheSameForTheSameInputsWhateverTheLineEnds) {
    ASSERT_FALSE(cipherClass().empty());
    const Result first = cipher("k7w4q9\rtqRWa908\r");
    EXPECT_EQ(0u, first.Code);
    const std::string prefix = "Encrypted string = ";
    // The prefix has 19 characters, so the output must be 19 + 24 + 1 = 44 long. This has to be an
    // assertion: on shorter output the substr below could throw.
    ASSERT_EQ(prefix.size() + 24 + 1, first.Output.size()) << first.Output;
    EXPECT_EQ(prefix, first.Output.substr(0, prefix.size()));
    const std::string digits = first.Output.substr(prefix.size(), 24);
    EXPECT_EQ(std::string::npos, digits.find_first_not_of("0123456789abcdef")) << digits;
    EXPECT_EQ('\n', first.Output.back());

    // The answers end in LF, in CR LF, or the last has no end at all. CR LF has to count as one
    // end, or the second answer would read as empty.
    for (const char* input : {"k7w4q9\ntqRWa908\n", "k7w4q9\r\ntqRWa908\r\n", "k7w4q9\rtqRWa908"}) {
        EXPECT_EQ(first.Output, cipher(input).Output) << input;
    }
    // Another key or another password gives another text; so does a key that only adds a blank.
    for (const char* input : {"k7w4q8\rtqRWa908\r", "k7w4q9\rtqRWa909\r", "k7w4q9 \rtqRWa908\r"}) {
        EXPECT_NE(first.Output, cipher(input).Output) << input;
    }
}

TEST_F(KMSjavaToolsThreads, EncryptingThenDecryptingGivesTheFileBackByteForByte) {
    std::string plain;
    // All 256 byte values, NUL, CR and LF among them, so any text or line-end conversion on the
    // way shows up as a difference.
    for (int i = 0; i < 256; ++i) {
        plain += static_cast<char>(i);
    }
    plain += "<passwordFile keyStorePassword=\"mossfern\"/>\r\n";
    const std::string plainPath = Tree.write("common-passwords.xml", plain);
    const std::string encrypted = Tree / "passwords";
    const std::string back = Tree / "back.xml";

    EXPECT_EQ("done\n", encrypt(plainPath, encrypted, "tqRWa908").Output);
    const std::string sealed = Tree.read("passwords");
    EXPECT_EQ(std::string::npos, sealed.find("mossfern"));
    // A fresh salt each time: the same file encrypts differently.
    EXPECT_EQ("done\n", encrypt(plainPath, Tree / "again", "tqRWa908").Output);
    EXPECT_NE(sealed, Tree.read("again"));

    EXPECT_EQ("done\n", decrypt(encrypted, back, "tqRWa908").Output);
    EXPECT_EQ(plain, Tree.read("back.xml"));
    struct stat status;
    ASSERT_EQ(0, ::stat(back.c_str(), &status));
    // The mask drops the file type bits. The decrypted file holds passwords, so only its owner may
    // read or write it.
    EXPECT_EQ(0600u, status.st_mode & 0777);
}

TEST_F(KMSjavaToolsThreads, AWrongPasswordOrADamagedFileFailsAndWritesNoPlainFile) {
    const std::string plainPath = Tree.write("plain.xml", "<passwordFile/>\n");
    ASSERT_EQ("done\n", encrypt(plainPath, Tree / "passwords", "tqRWa908").Output);
    const std::string sealed = Tree.read("passwords");
    std::string flipped = sealed;
    // Flips the lowest bit of the last byte and keeps the length, so a size check alone would not
    // notice it.
    flipped.back() = static_cast<char>(flipped.back() ^ 1);
    struct Case {
        const char* what;
        std::string content;
        const char* password;
    } cases[] = {
        {"wrong password", sealed, "tqRWa909"},
        {"empty password", sealed, ""},
        {"a bit of the data flipped", flipped, "tqRWa908"},
        {"cut short", sealed.substr(0, sealed.size() - 1), "tqRWa908"},
        {"only the first line", sealed.substr(0, sealed.find('\n') + 1), "tqRWa908"},
        {"not this format", "<passwordFile/>\n", "tqRWa908"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string damaged = Tree.write("damaged", c.content);
        const Result result = decrypt(damaged, Tree / "out.xml", c.password);
        EXPECT_EQ("Decryption failed\n", result.Output);
        // Checked in each round, since a file left by one case would also be found by the next.
        EXPECT_FALSE(fileExists(Tree / "out.xml"));
    }
}

TEST_F(KMSjavaToolsThreads, AMissingInputFileGivesItsReasonAndNoDone) {
    struct Case {
        Result result;
        std::string missing;
    } cases[] = {
        {encrypt(Tree / "missing.xml", Tree / "passwords", "pw"), Tree / "missing.xml"},
        {decrypt(Tree / "missing", Tree / "out.xml", "pw"), Tree / "missing"},
    };
    for (const Case& c : cases) {
        const Result& result = c.result;
        // Position 0 means the output starts with this text; what follows "cannot find" is left
        // open.
        EXPECT_EQ(0u, result.Output.find("Cannot read " + c.missing + ": The system cannot find"))
            << result.Output;
        EXPECT_EQ(std::string::npos, result.Output.find("done")) << result.Output;
        EXPECT_NE(0u, result.Code);
    }
    EXPECT_FALSE(fileExists(Tree / "passwords"));
    EXPECT_FALSE(fileExists(Tree / "out.xml"));
}

TEST_F(KMSjavaToolsThreads, AnUnknownClassIsNotFound) {
    const Result result = KMStest::run(java(), {"-Xmx256M", "org.kova.ms.tools.Other"});
    EXPECT_EQ("Class not found: org.kova.ms.tools.Other\n", result.Output);
    EXPECT_EQ(1u, result.Code);
}

TEST_F(KMSjavaToolsThreads, TheCallLogHoldsTheArgumentsAndNeverTheInput) {
    cipher("key\rSecretPassword1\r");
    encrypt(Tree / "missing.xml", Tree / "p", "SecretPassword2");
    // The argument holds a real tab and a backslash. The log separates arguments by tabs, so it
    // must show them as backslash-t and a doubled backslash to keep one argument in one field.
    KMStest::run(java(), {"-Xmx256M", "a\tb\\c"}, "SecretPassword3\r");
    const std::string log = Tree.read("kovams-calls.log");
    // Comparing the whole log also fixes the order and one line per call, including the encryption
    // whose input file is missing.
    EXPECT_EQ("java\t-Xmx256M\t" + cipherClass() + "\n" + "java\t-Xmx256M\t" + encryptionClass() + "\n" +
                  "java\t-Xmx256M\ta\\tb\\\\c\n",
              log);
    EXPECT_EQ(std::string::npos, log.find("SecretPassword"));
}
