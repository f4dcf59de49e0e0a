// Tests of the KOVA MS controller in a copied installation tree, where kovams-tool plays KOVA
// MS's Java password tools, its service wrappers and `net`.
#include "KOVAmsCommandAnswers.h"
#include "KOVAmsController.h"
#include "KOVAmsServiceTestSupport.h"
#include "TestKovaMsPasswordFile.h"
#include "TestLoopback.h"
#include "TestTempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

namespace {

// Every test that calls install() uses this as the current password afterwards. Its eight
// characters are the shortest length that checkPasswordRules accepts.
const char InitialPassword[] = "tqRWa908";

// The exact text expected after deciphering, line breaks and tabs included. It equals what
// passwordsWith gives for the default key store password.
const std::string DefaultPasswords = "<?xml version=\"1.0\"?>\n\n<passwordFile>\n"
                                     "\t<keyStorePassword>mossfern</keyStorePassword>\n"
                                     "\t<trustStorePassword>mossfern</trustStorePassword>\n"
                                     "</passwordFile>\n";
const std::string DummyKeyStore = "Please note - this is not a real key store.\n"
                                  "You need to obtain your own PKCS12 or PFX key store.\n";

// Only the key store password varies; a change of key store must leave the trust store password at
// its default. The argument goes in without XML escaping, so it must not contain markup
// characters.
std::string passwordsWith(const std::string& keyStorePassword) {
    return "<?xml version=\"1.0\"?>\n\n<passwordFile>\n\t<keyStorePassword>" + keyStorePassword +
           "</keyStorePassword>\n\t<trustStorePassword>mossfern</trustStorePassword>\n</passwordFile>\n";
}

/// What KOVA MS's substitution cipher gives for key and password, worked out here on its own:
/// the first 24 hexadecimal digits of HMAC-SHA256(key, password).
std::string cipherOf(const std::string& key, const std::string& password) {
    // EVP_MAX_MD_SIZE is enough for any digest of the library; SHA-256 fills 32 bytes of it.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(password.data()), password.size(), digest, &length);
    std::string hex;
    // Two hexadecimal digits and the terminating NUL that snprintf writes.
    char pair[3];
    // Twelve of the 32 digest bytes, at two digits each, make the 24 digits. The format %02x keeps
    // a leading zero: byte 0x0a becomes "0a", without which the result would be too short.
    for (unsigned int index = 0; index < 12; ++index) {
        std::snprintf(pair, sizeof pair, "%02x", digest[index]);
        hex += pair;
    }
    return hex;
}

// Adds the controller to the service fixture, working on the same Configuration that the tests
// read back. Building it installs nothing: a test that needs the services calls install(), and the
// flag Installed then tells the destructor to remove them. A test that has removed both services
// itself clears the flag.
class KOVAmsControllerThreads : public KOVAmsServiceTest {
protected:
    KOVAmsControllerThreads() : Controller(new KOVAmsController(Configuration)) {}
    ~KOVAmsControllerThreads() override {
        // The fixture's own services would remove the services of a failed test; the
        // controller's go first.
        if (Installed) {
            // The fixture's destructor still belongs to the test, so an error during this removal
            // is reported as a failure of that test.
            EXPECT_EQ("<no error>", errorOf([this] { Controller->uninstall(); }));
            Installed = false;
        }
        Controller.reset();
    }

    /// Installs KOVA MS with a new password proof, and gives Tomcat's stand-in a free port.
    void install() {
        // Set before the installation starts, so that one which fails halfway is cleaned up as
        // well.
        Installed = true;
        // The second argument says whether to keep the existing keys; false makes a new service
        // key and seed.
        Controller->install((Tree / "jdk1.4").c_str(), false);
        uint16_t port = 0;
        ::close(listenLocal(&port));
        Controller->setPort(port);
        // As every start of the service does: the files first, then KOVA MS's services.
        Controller->updateFiles();
        // Drops the commands that the installation ran, so that calls() starts out empty and a
        // test can compare the complete list of its own commands.
        std::filesystem::remove(Tree / "kovams-calls.log");
    }

    /// The plain text of the password file at relative, deciphered by the stand-in tool with
    /// password; "<failed>" when the tool refuses.
    std::string decrypted(const std::string& relative, const std::string& password) {
        return kovaMsDecrypted(Tree.path(), relative, password);
    }

    /// ServiceKey and ServiceSeed of the record, the sender and the receiver, one line each.
    std::string proofs() {
        // All three copies are shown, so one comparison tells both whether the proof changed and
        // whether the records still agree. Tests build the expected text by repeating key, blank
        // and seed three times.
        return text(Configuration.serviceKey()) + " " + text(Configuration.serviceSeed()) + "\n" +
               text(Configuration.sender().serviceKey()) + " " + text(Configuration.sender().serviceSeed()) +
               "\n" + text(Configuration.receiver().serviceKey()) + " " +
               text(Configuration.receiver().serviceSeed());
    }

    /// The record's key store, as the record, the sender and the receiver name it.
    std::string keyStores() {
        // Right after install() this reads: placeholder common/dummykeystore.pfx []
        // common/dummykeystore.pfx common/dummykeystore.pfx. The brackets keep an empty original
        // path visible.
        return std::string(Configuration.validKeyStore() ? "valid " : "placeholder ") +
               text(Configuration.keyStoreFile()) + " [" + text(Configuration.originalKeyStoreFile()) + "] " +
               text(Configuration.sender().keyStore()) + " " + text(Configuration.receiver().keyStore());
    }

    // passwords.xml is the deciphered text and passwords.new the freshly encrypted copy on its way
    // to replace passwords. Both are intermediate files and must be gone after a change, whether
    // it succeeded or was refused.
    void expectNoPlainPasswordFile() {
        EXPECT_FALSE(std::filesystem::exists(Tree / "common/passwords.xml"));
        EXPECT_FALSE(std::filesystem::exists(Tree / "common/passwords.new"));
    }

    // Held by pointer so that the destructor can end the controller at a chosen moment, after the
    // removal of the services and before the base fixture is torn down.
    std::unique_ptr<KOVAmsController> Controller;
};

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The tests cannot know a new key beforehand, so they check its form: 6 to 12 letters or digits.
// Its value then enters the expected seed through cipherOf.
bool isServiceKey(const std::string& key) {
    if (key.size() < 6 || key.size() > 12) {
        return false;
    }
    for (char character : key) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can have for bytes above 127.
        if (!std::isalnum(static_cast<unsigned char>(character))) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST_F(KOVAmsControllerThreads, InstallSetsUpThePasswordProofPasswordFileAndPlaceholder) {
    install();

    const std::string key = text(Configuration.serviceKey());
    EXPECT_TRUE(isServiceKey(key)) << key;
    // The seed stands for the password without holding it. The expected value is worked out from
    // the new key by cipherOf, independently of the controller and the tool.
    EXPECT_EQ(cipherOf(key, InitialPassword), text(Configuration.serviceSeed()));
    EXPECT_EQ(DefaultPasswords, decrypted("common/passwords", InitialPassword));
    EXPECT_EQ("<failed>", decrypted("common/passwords", "wrong"));
    EXPECT_EQ(DummyKeyStore, Tree.read("common/dummykeystore.pfx"));
    // The top record, the sender and the receiver must carry the same key and seed, so the
    // expected text is one line three times over.
    const std::string proof = key + " " + text(Configuration.serviceSeed());
    EXPECT_EQ(proof + "\n" + proof + "\n" + proof, proofs());
    EXPECT_EQ("placeholder common/dummykeystore.pfx [] common/dummykeystore.pfx common/dummykeystore.pfx",
              keyStores());
    EXPECT_EQ("common/passwords", text(Configuration.sender().passwordFile()));
    EXPECT_EQ("common/passwords", text(Configuration.receiver().passwordFile()));
    expectNoPlainPasswordFile();
    // The match runs on past the line break to the following bracket, so nothing may stand behind
    // the message on its own line.
    EXPECT_NE(std::string::npos, log().find("KOVA MS: Setting key store and password for the first time.\r\n"
                                            "["))
        << log();
    // Two of these lines end in a colon and a blank because a path follows, which is left out of
    // the match.
    for (const char* line :
         {"KOVA MS: Setting the password (the service seed).\r\n",
          "KOVA MS: Creating the dummy key store file: ", "KOVA MS: Encrypting the password file: "}) {
        EXPECT_NE(std::string::npos, log().find(line)) << line;
    }
    // The log names each step on the passwords but must hold neither the KOVA MS password nor the
    // one kept inside the password file.
    for (const std::string& secret : {std::string(InitialPassword), std::string("mossfern")}) {
        EXPECT_EQ(std::string::npos, log().find(secret)) << "a password reached the log";
    }

    // Keeping the keys leaves the proof, the password file and the key store as they are.
    const std::string passwordFile = identityOf(Tree / "common/passwords");
    // Taken before the second installation, because equal contents alone would not show whether a
    // file was written anew.
    const std::string keyStore = identityOf(Tree / "common/dummykeystore.pfx");
    Controller->install((Tree / "jdk1.4").c_str(), true);
    EXPECT_EQ(proof + "\n" + proof + "\n" + proof, proofs());
    EXPECT_EQ(passwordFile, identityOf(Tree / "common/passwords"));
    EXPECT_EQ(keyStore, identityOf(Tree / "common/dummykeystore.pfx"));
}

// Works without install(): writing the files needs neither a password proof nor installed
// services, and it must not start any.
TEST_F(KOVAmsControllerThreads, UpdateFilesWritesEveryFileAfterItsLogLineAndRunsNoCommand) {
    addSenderRoute("ToA");
    addReceiverRoute("FromB");
    Controller->updateFiles();

    const char* lines[] = {"KOVA MS: Updating the Sender configuration file.",
                           "KOVA MS: Updating the Sender route map file.",
                           "KOVA MS: Updating the Sender encryption template file.",
                           "KOVA MS: Updating the Receiver configuration file.",
                           "KOVA MS: Updating the Receiver ldap file.",
                           "KOVA MS: Updating the Receiver service map file.",
                           "KOVA MS Sender: Creating the CPA file: ",
                           "KOVA MS Receiver: Creating the CPA file: "};
    // Each search begins at the previous match, so the lines have to appear in the listed order.
    // For a line that is missing, the position stays where it was, and the remaining lines are
    // still checked.
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = log().find(line, at);
        EXPECT_NE(std::string::npos, found) << line << " in order in\n" << log();
        at = found == std::string::npos ? at : found;
    }
    // The name given to a route becomes the name of its CPA file: ToA leads to sender/CPA/ToA.xml,
    // and FromB to receiver/CPA/FromB.xml.
    for (const char* file : {"sender/sender.xml", "sender/routemap.xml", "sender/encryptiontemplate.xml",
                             "receiver/receiver.xml", "receiver/ldap.xml", "receiver/servicemap.xml",
                             "sender/CPA/ToA.xml", "receiver/CPA/FromB.xml"}) {
        EXPECT_FALSE(Tree.read(file).empty()) << file;
    }
    EXPECT_EQ("", calls());
}

TEST_F(KOVAmsControllerThreads, StartWritesFilesThenStartsSenderThenReceiverAndStopStopsBoth) {
    install();
    addSenderRoute("ToA");
    ASSERT_EQ("<no error>", errorOf([&] { Controller->start(); }));
    // The state is asked for by unit name, written with hyphens, whereas the `net` commands use
    // the service name with blanks.
    EXPECT_EQ(unsigned(PLT_SERVICE_RUNNING), state("KOVA-MS-Client"));
    EXPECT_EQ(unsigned(PLT_SERVICE_RUNNING), state("Jakarta-Tomcat"));
    // The test itself has not called updateFiles since adding the route, so the CPA file for ToA
    // can only come from start().
    EXPECT_FALSE(Tree.read("sender/sender.xml").empty());
    EXPECT_FALSE(Tree.read("receiver/receiver.xml").empty());
    EXPECT_FALSE(Tree.read("sender/CPA/ToA.xml").empty());
    // Kept as it stands so that the check after stop() can demand exactly two further lines and
    // nothing else.
    const std::string started = calls();
    const size_t sender = started.find("net\tstart\tKOVA MS Client\n");
    const size_t receiver = started.find("net\tstart\tJakarta Tomcat\n");
    EXPECT_NE(std::string::npos, sender) << started;
    EXPECT_NE(std::string::npos, receiver) << started;
    // The position in the call log stands for time: the sender's command must come first.
    EXPECT_LT(sender, receiver);

    Controller->stop();
    EXPECT_EQ(started + "net\tstop\tKOVA MS Client\nnet\tstop\tJakarta Tomcat\n", calls());
    EXPECT_EQ(unsigned(PLT_SERVICE_STOPPED), state("KOVA-MS-Client"));
    EXPECT_EQ(unsigned(PLT_SERVICE_STOPPED), state("Jakarta-Tomcat"));
}

// A sender that `net` could not stop once ended the stop as a clean one, the answer unread. Now
// the receiver is still stopped, and the error names the service and gives `net`'s words; when
// both fail, one error carries both.
TEST_F(KOVAmsControllerThreads, StopGoesOnToTheReceiverAfterASenderThatCannotBeStopped) {
    install();
    ASSERT_EQ("<no error>", errorOf([&] { Controller->start(); }));
    const std::string senderWords = "The KOVA MS Client service could not be stopped.\n";
    // The error code is left out on purpose. It stands once at the end of the whole message, so
    // this text can serve both for the sender's failure alone and as the first half of the double
    // failure.
    const std::string senderError = "KOVA MS Sender: KOVA MS Sender could not be stopped:\n" + senderWords;
    {
        KOVAmsCommandAnswers net(Tree.path(), "net", {{{"stop", "KOVA MS Client"}, senderWords, 2}});
        const std::string started = calls();
        EXPECT_EQ(senderError + " (80000501)", errorOf([&] { Controller->stop(); }));
        EXPECT_EQ(started + "net\tstop\tKOVA MS Client\nnet\tstop\tJakarta Tomcat\n", calls());
        EXPECT_EQ(unsigned(PLT_SERVICE_RUNNING), state("KOVA-MS-Client"));
        EXPECT_EQ(unsigned(PLT_SERVICE_STOPPED), state("Jakarta-Tomcat"));
    }
    // Brings the receiver back for the second round. The sender is still running from the first
    // one, and starting it again must not count as an error.
    ASSERT_EQ("<no error>", errorOf([&] { Controller->start(); }));
    const std::string receiverWords = "Trying to open Service Control Manager\nRead-only file system\n";
    // Now both stops fail. This object is local to the test body and therefore gone before the
    // fixture's destructor runs, so the final removal meets the ordinary `net` again.
    KOVAmsCommandAnswers net(
        Tree.path(), "net",
        {{{"stop", "KOVA MS Client"}, senderWords, 2}, {{"stop", "Jakarta Tomcat"}, receiverWords, 2}});
    // Both messages follow each other, sender first, and the shared code appears once at the end
    // and not after each of them.
    EXPECT_EQ(senderError + "KOVA MS Receiver: KOVA MS Receiver could not be stopped:\n" + receiverWords +
                  " (80000501)",
              errorOf([&] { Controller->stop(); }));
}

// A removal that the sender's wrapper refused once printed nothing and went on as a removal.
// Now the receiver is still removed, and the error gives the wrapper's words.
TEST_F(KOVAmsControllerThreads, UninstallGoesOnToTheReceiverAfterASenderThatStaysInstalled) {
    install();
    const std::string words = "The service KOVA MS Client could not be stopped; it stays installed.\n";
    {
        KOVAmsCommandAnswers wrapper(Tree.path(), "jdk1.4/bin/client.exe",
                                     {{{"-uninstall", "KOVA MS Client"}, words, 1}});
        EXPECT_EQ("KOVA MS Sender: KOVA MS Sender could not be uninstalled:\n" + words + " (80000101)",
                  errorOf([&] { Controller->uninstall(); }));
    }
    // The complete list, because install() emptied the log: for each service a stop and then its
    // wrapper, with the sender's pair before the receiver's.
    EXPECT_EQ("net\tstop\tKOVA MS Client\nclient.exe\t-uninstall\tKOVA MS Client\n"
              "net\tstop\tJakarta Tomcat\ntomcat.exe\t-uninstall\tJakarta Tomcat\n",
              calls());
    // The sender is stopped but still there, whereas 0 is the state of a service that is not
    // installed. Installed therefore stays true, and the destructor removes the sender; the
    // receiver, already gone, is no error to it.
    EXPECT_EQ(unsigned(PLT_SERVICE_STOPPED), state("KOVA-MS-Client"));
    EXPECT_EQ(0u, state("Jakarta-Tomcat"));
}

// The wrapper stops a running service itself before it removes it: after a failed `net stop`
// both services are still removed, and the stop's failure is told.
TEST_F(KOVAmsControllerThreads, UninstallRemovesARunningSenderThatNetCouldNotStop) {
    install();
    ASSERT_EQ("<no error>", errorOf([&] { Controller->start(); }));
    const std::string words = "The KOVA MS Client service could not be stopped.\n";
    KOVAmsCommandAnswers net(Tree.path(), "net", {{{"stop", "KOVA MS Client"}, words, 2}});
    EXPECT_EQ("KOVA MS Sender: KOVA MS Sender could not be stopped:\n" + words + " (80000501)",
              errorOf([&] { Controller->uninstall(); }));
    // Both services are expected to be gone in spite of the error, so the destructor must not run
    // a second removal, which would meet this test's results and not its own set-up.
    Installed = false;
    EXPECT_EQ(0u, state("KOVA-MS-Client"));
    EXPECT_EQ(0u, state("Jakarta-Tomcat"));
}

TEST_F(KOVAmsControllerThreads, StartStopsAtASenderThatDoesNotStart) {
    // Nothing is installed: the sender cannot start, and the receiver is not tried.
    EXPECT_EQ("KOVA MS Sender could not start:\nThe service name is invalid.\n (80000500)",
              errorOf([&] { Controller->start(); }));
    // Unlike stop and uninstall, which go on to the receiver after a failure, start ends at the
    // first service that fails. The log therefore holds a single command.
    EXPECT_EQ("net\tstart\tKOVA MS Client\n", calls());
}

TEST_F(KOVAmsControllerThreads, ChangePasswordWithTheRightOldPassword) {
    install();
    // Kept to show below that a change of password replaces the proof in all three records.
    const std::string oldProof = proofs();
    ASSERT_EQ("<no error>", errorOf([&] { Controller->changePassword(InitialPassword, "n3wPassword"); }));

    // Read again after the change, because a new password comes with a new key; the seed is then
    // checked against this new key.
    const std::string key = text(Configuration.serviceKey());
    EXPECT_TRUE(isServiceKey(key)) << key;
    EXPECT_EQ(cipherOf(key, "n3wPassword"), text(Configuration.serviceSeed()));
    EXPECT_NE(oldProof, proofs());
    const std::string proof = key + " " + text(Configuration.serviceSeed());
    EXPECT_EQ(proof + "\n" + proof + "\n" + proof, proofs());
    // The contents are the same as before, and only the password that opens them has changed. The
    // next line makes sure that the old one no longer does.
    EXPECT_EQ(DefaultPasswords, decrypted("common/passwords", "n3wPassword"));
    EXPECT_EQ("<failed>", decrypted("common/passwords", InitialPassword));
    EXPECT_TRUE(Controller->isPasswordCorrect("n3wPassword"));
    EXPECT_FALSE(Controller->isPasswordCorrect(InitialPassword));
    // The test does not start the services itself: a successful change ends with both of them
    // running.
    EXPECT_EQ(unsigned(PLT_SERVICE_RUNNING), state("KOVA-MS-Client"));
    EXPECT_EQ(unsigned(PLT_SERVICE_RUNNING), state("Jakarta-Tomcat"));
    // The running services read their configuration from files, so the new key has to be written
    // to them and not just kept in the record.
    EXPECT_NE(std::string::npos, Tree.read("sender/sender.xml").find(key)) << "sender.xml has the new key";
    expectNoPlainPasswordFile();
    for (const char* line :
         {"KOVA MS: Changing the KOVA MS password.\r\n", "KOVA MS: Decrypting the password file: ",
          "KOVA MS: Updating the password (the service seed).\r\n"}) {
        EXPECT_NE(std::string::npos, log().find(line)) << line;
    }
    // The log tells of the change without holding the new password.
    EXPECT_EQ(std::string::npos, log().find("n3wPassword"));
}

TEST_F(KOVAmsControllerThreads, ChangePasswordWithAWrongOldPasswordChangesNothing) {
    install();
    const std::string oldProof = proofs();
    const std::string passwordFile = identityOf(Tree / "common/passwords");
    // The old password is tested by deciphering the file with it, so a wrong one is reported as a
    // failed decryption, before the proof or the file is touched.
    EXPECT_EQ("KOVA MS: Password file decryption failed. The password may be incorrect. (80000101)",
              errorOf([&] { Controller->changePassword("wrong", "n3wPassword"); }));
    EXPECT_EQ(oldProof, proofs());
    EXPECT_EQ(passwordFile, identityOf(Tree / "common/passwords"));
    EXPECT_EQ(DefaultPasswords, decrypted("common/passwords", InitialPassword));
    expectNoPlainPasswordFile();
}

TEST_F(KOVAmsControllerThreads, AToolThatFailsDuringReEncryptionLeavesTheOldPasswordFile) {
    install();
    const std::string oldProof = proofs();
    // The tool cannot write its new file where a directory stands.
    Tree.makeDir("common/passwords.new");
    // The old password is right, so deciphering succeeds and the plain file exists when encryption
    // fails. That makes this the case in which the clean-up has to remove it.
    EXPECT_EQ("KOVA MS: Password file encryption failed. (80000101)",
              errorOf([&] { Controller->changePassword(InitialPassword, "n3wPassword"); }));
    EXPECT_EQ(oldProof, proofs()) << "the proof stays with the password that opens the file";
    EXPECT_EQ(DefaultPasswords, decrypted("common/passwords", InitialPassword));
    // Checked singly instead of through expectNoPlainPasswordFile, because passwords.new still
    // stands here as the directory that the test made.
    EXPECT_FALSE(std::filesystem::exists(Tree / "common/passwords.xml"));
    EXPECT_EQ(unsigned(PLT_SERVICE_STOPPED), state("KOVA-MS-Client")) << "KOVA MS stays stopped";

    // The obstacle is still in place, so a change of key store fails at the same step.
    Tree.write("store.pfx", "a user's key store");
    EXPECT_EQ("KOVA MS: Password file encryption failed. (80000101)", errorOf([&] {
                  Controller->changeKeyStore(true, (Tree / "store.pfx").c_str(), "k3yPass", InitialPassword);
              }));
    EXPECT_EQ("placeholder common/dummykeystore.pfx [] common/dummykeystore.pfx common/dummykeystore.pfx",
              keyStores());
    // Neither the copied store nor its .new copy may remain, since the records go on naming the
    // placeholder.
    EXPECT_FALSE(std::filesystem::exists(Tree / "common/store.pfx"));
    EXPECT_FALSE(std::filesystem::exists(Tree / "common/store.pfx.new"));
    EXPECT_EQ(DefaultPasswords, decrypted("common/passwords", InitialPassword));
    EXPECT_FALSE(std::filesystem::exists(Tree / "common/passwords.xml"));
}

TEST_F(KOVAmsControllerThreads, ChangeKeyStoreToAUserStoreAndBack) {
    install();
    // Two directories outside common, so that two different stores can bear the same file name
    // later on.
    Tree.makeDir("outside");
    Tree.makeDir("elsewhere");
    const std::string source = Tree.write("outside/mystore.pfx", "the user's key store");
    ASSERT_EQ("<no error>",
              errorOf([&] { Controller->changeKeyStore(true, source.c_str(), "k3yPass", InitialPassword); }));

    // The records name the copy inside common by a relative path, and the path that the user gave
    // is kept as the original.
    EXPECT_EQ("valid common/mystore.pfx [" + source + "] common/mystore.pfx common/mystore.pfx", keyStores());
    EXPECT_EQ("the user's key store", Tree.read("common/mystore.pfx"));
    EXPECT_FALSE(std::filesystem::exists(Tree / "common/dummykeystore.pfx")) << "the old store is removed";
    // Only the key store password inside the file is new. The file itself is still opened with the
    // KOVA MS password, which this call does not change.
    EXPECT_EQ(passwordsWith("k3yPass"), decrypted("common/passwords", InitialPassword));
    EXPECT_EQ(unsigned(PLT_SERVICE_RUNNING), state("Jakarta-Tomcat"));
    // The slash binds more tightly than the plus, so the tree's path is joined first and then
    // appended to the message.
    EXPECT_NE(std::string::npos,
              log().find("KOVA MS: Copying the keystore: " + source + " to " + Tree / "common/mystore.pfx"));
    EXPECT_NE(std::string::npos,
              log().find("KOVA MS: Removing the old keystore: " + Tree / "common/dummykeystore.pfx"));
    EXPECT_EQ(std::string::npos, log().find("k3yPass"));
    expectNoPlainPasswordFile();
    // The store is first copied under this name, and no such copy may be left after success.
    EXPECT_FALSE(std::filesystem::exists(Tree / "common/mystore.pfx.new"));

    // A store of the same name copies over the current one and removes nothing.
    Tree.write("elsewhere/mystore.pfx", "a newer key store");
    Controller->changeKeyStore(true, (Tree / "elsewhere/mystore.pfx").c_str(), "k3yPass2", InitialPassword);
    EXPECT_EQ("a newer key store", Tree.read("common/mystore.pfx"));
    EXPECT_EQ(passwordsWith("k3yPass2"), decrypted("common/passwords", InitialPassword));
    // The name in common is the same as before, so the original path is what tells the two sources
    // apart.
    EXPECT_EQ(Tree / "elsewhere/mystore.pfx", text(Configuration.originalKeyStoreFile()));

    // Back to the placeholder: the default password, and the user's store goes.
    Controller->changeKeyStore(false, "", "", InitialPassword);
    EXPECT_EQ("placeholder common/dummykeystore.pfx [] common/dummykeystore.pfx common/dummykeystore.pfx",
              keyStores());
    // The placeholder was removed when the user's store came in, so it has to be written anew
    // here.
    EXPECT_EQ(DummyKeyStore, Tree.read("common/dummykeystore.pfx"));
    EXPECT_FALSE(std::filesystem::exists(Tree / "common/mystore.pfx"));
    EXPECT_EQ(DefaultPasswords, decrypted("common/passwords", InitialPassword));

    // The placeholder again: rewritten, nothing removed.
    std::filesystem::remove(Tree / "common/dummykeystore.pfx");
    Controller->changeKeyStore(false, "", "", InitialPassword);
    EXPECT_EQ(DummyKeyStore, Tree.read("common/dummykeystore.pfx"));
    // Of the four changes, the first removes the placeholder and the third the user's store. The
    // second and the fourth keep the same file name, where a removal would delete the store just
    // written. That makes 2.
    EXPECT_EQ(2u, occurrences(log(), "KOVA MS: Removing the old keystore: "))
        << "the placeholder, then the user's store";
    expectNoPlainPasswordFile();
}

TEST_F(KOVAmsControllerThreads, ChangeKeyStoreWithAWrongPasswordChangesNothing) {
    install();
    const std::string passwordFile = identityOf(Tree / "common/passwords");
    const std::string source = Tree.write("mystore.pfx", "the user's key store");
    // The password is checked before the switch of stores, so the records, the current store and
    // the password file all stay as they were.
    EXPECT_EQ("KOVA MS: Password file decryption failed. The password may be incorrect. (80000101)",
              errorOf([&] { Controller->changeKeyStore(true, source.c_str(), "k3yPass", "wrong"); }));
    EXPECT_EQ(passwordFile, identityOf(Tree / "common/passwords"));
    EXPECT_EQ("placeholder common/dummykeystore.pfx [] common/dummykeystore.pfx common/dummykeystore.pfx",
              keyStores());
    EXPECT_FALSE(std::filesystem::exists(Tree / "common/mystore.pfx"));
    EXPECT_FALSE(std::filesystem::exists(Tree / "common/mystore.pfx.new"));
    EXPECT_TRUE(std::filesystem::exists(Tree / "common/dummykeystore.pfx"));
    expectNoPlainPasswordFile();
}

TEST_F(KOVAmsControllerThreads, KeyStoresThatWouldOverwriteKovaMsFilesAreRefused) {
    install();
    const std::string passwordFile = identityOf(Tree / "common/passwords");
    Tree.write("common/cacerts", "KOVA MS's trust store");
    Tree.makeDir("a directory.pfx");
    Tree.makeDir("outside");
    using Kind = KOVAmsController::KeyStoreSource;
    // A store is copied into common under its own file name, so a source called passwords would
    // replace KOVA MS's password file. Reserved marks such names; NotAFile marks a source that is
    // no regular file to copy.
    const struct {
        std::string Source;
        Kind Checked;
        const char* Why;
    } refused[] = {
        {Tree.write("outside/passwords", "x"), Kind::Reserved, "the password file's name"},
        {Tree.write("outside/passwords.new", "x"), Kind::Reserved,
         "the name of the password file's new copy"},
        {Tree.write("outside/passwords.xml", "x"), Kind::Reserved, "the plain password file's name"},
        {Tree.write("outside/cacerts", "x"), Kind::Reserved, "the trust store's name"},
        {Tree / "a directory.pfx", Kind::NotAFile, "not a regular file"},
        {Tree / "missing.pfx", Kind::NotAFile, "no file at all"},
        {"", Kind::NotAFile, "no path"},
    };
    for (const auto& row : refused) {
        // The check that the form makes beforehand is the copy's own rule.
        EXPECT_EQ(row.Checked, Controller->checkKeyStoreSource(row.Source.c_str())) << row.Why;
        // The correct password is given, so the refusal can come only from the source. For the
        // last row, whose path is empty, the message simply has two blanks in a row.
        EXPECT_EQ("KOVA MS: The key store file " + row.Source + " cannot be used. (80000100)", errorOf([&] {
                      Controller->changeKeyStore(true, row.Source.c_str(), "k3yPass", InitialPassword);
                  }))
            << row.Why;
    }
    // The same directory as the refused files but another name: what counts is the name and not
    // the place.
    EXPECT_EQ(Kind::Usable, Controller->checkKeyStoreSource(Tree.write("outside/store.pfx", "x").c_str()));
    // Refused as outside/cacerts but allowed as common/cacerts, because this path is the trust
    // store itself.
    EXPECT_EQ(Kind::Usable, Controller->checkKeyStoreSource((Tree / "common/cacerts").c_str()));
    // Checked after all seven refusals, so none of them may have rewritten the file, not even with
    // the same contents.
    EXPECT_EQ(passwordFile, identityOf(Tree / "common/passwords"));
    EXPECT_EQ("KOVA MS's trust store", Tree.read("common/cacerts"));
    EXPECT_EQ(DefaultPasswords, decrypted("common/passwords", InitialPassword));
    EXPECT_EQ("placeholder common/dummykeystore.pfx [] common/dummykeystore.pfx common/dummykeystore.pfx",
              keyStores());
    expectNoPlainPasswordFile();

    // The trust store itself is no overwrite of it.
    Controller->changeKeyStore(true, (Tree / "common/cacerts").c_str(), "k3yPass", InitialPassword);
    // Source and target are one and the same file here, so its contents must survive being copied
    // onto itself.
    EXPECT_EQ("KOVA MS's trust store", Tree.read("common/cacerts"));
    EXPECT_EQ("valid common/cacerts [" + Tree / "common/cacerts" + "] common/cacerts common/cacerts",
              keyStores());
}

TEST_F(KOVAmsControllerThreads, SetPortMovesTomcatAndTheServiceMapOnlyForAnotherPort) {
    // The copied tree is set to port 8080, and no service is installed in this test. The identity
    // is taken first, to show that a call with the same port leaves the file alone.
    const std::string serverXml = identityOf(Tree / "tomcat4.0.4/conf/server.xml");
    // A sender left behind on another port by an older set-up is brought in line.
    Configuration.sender().setMyPort(18081);
    Controller->setPort(8080);
    EXPECT_EQ(serverXml, identityOf(Tree / "tomcat4.0.4/conf/server.xml"));
    EXPECT_FALSE(std::filesystem::exists(Tree / "receiver/servicemap.xml"));
    // The sender's record goes from 18081 to 8080 even though nothing else is rewritten: whether
    // the port counts as changed does not depend on the sender's value.
    EXPECT_EQ(8080u, Configuration.sender().myPort());

    Controller->setPort(9191);
    EXPECT_NE(std::string::npos, Tree.read("tomcat4.0.4/conf/server.xml").find("port=\"9191\""));
    // The old port must be gone as well, so the number is replaced and not added as a second
    // connector.
    EXPECT_EQ(std::string::npos, Tree.read("tomcat4.0.4/conf/server.xml").find("port=\"8080\""));
    EXPECT_EQ(9191u, Configuration.sender().myPort());
    EXPECT_EQ(9191u, Configuration.receiver().myPort());
    EXPECT_NE(std::string::npos, Tree.read("receiver/servicemap.xml").find("9191"));
    // Changing the port only writes files and records; restarting the services is left to the
    // caller.
    EXPECT_EQ("", calls());
}

TEST_F(KOVAmsControllerThreads, PasswordRules) {
    // The messages come in a fixed order: length, number, letter. The value abc1234 has seven
    // characters and fails on length alone. In the last row the three accented letters take six
    // bytes and the digits two, so the length rule, which counts bytes, is met with 8 while no
    // ASCII letter is found.
    const struct {
        const char* Password;
        std::vector<std::string> Messages;
    } rows[] = {
        {"",
         {"The password must have a minimum of 8 characters.",
          "The password must contain at least one number.",
          "The password must contain at least one letter of the alphabet."}},
        {"12345678", {"The password must contain at least one letter of the alphabet."}},
        {"abcdefgh", {"The password must contain at least one number."}},
        {"abc1234", {"The password must have a minimum of 8 characters."}},
        {"abc12345", {}},
        // Only ASCII letters count as letters.
        {"\xC3\xA9\xC3\xA9\xC3\xA9"
         "12",
         {"The password must contain at least one letter of the alphabet."}},
    };
    for (const auto& row : rows) {
        COLvector<COLstring> messages;
        // An entry that is already there must survive: the check adds to the list and does not
        // clear it.
        messages.push_back("earlier");
        // The result is true exactly when the password adds no message; the entry put in
        // beforehand must not make it false.
        EXPECT_EQ(row.Messages.empty(), Controller->checkPasswordRules(row.Password, messages))
            << row.Password;
        std::vector<std::string> appended;
        // Starts at 1 to skip the entry that the test put in itself.
        for (size_t index = 1; index < messages.size(); ++index) {
            appended.push_back(text(messages[index]));
        }
        EXPECT_EQ(row.Messages, appended) << row.Password;
        EXPECT_EQ("earlier", text(messages[0]));
    }
}

TEST_F(KOVAmsControllerThreads, IsPasswordCorrectComparesTheCipherWithTheSeed) {
    // Key and seed are set by hand, so the check needs neither an installation nor a password
    // file.
    Configuration.setServiceKey("Ab3xYz9");
    Configuration.setServiceSeed(cipherOf("Ab3xYz9", "s3cretPass").c_str());
    EXPECT_TRUE(Controller->isPasswordCorrect("s3cretPass"));
    // One character short, which a comparison of mere beginnings would let through.
    EXPECT_FALSE(Controller->isPasswordCorrect("s3cretPas"));
    EXPECT_FALSE(Controller->isPasswordCorrect(""));
    // The text searched for is the common beginning of the two non-empty passwords tried above, so
    // one search covers both.
    EXPECT_EQ(std::string::npos, calls().find("s3cret")) << "passwords go to the tool's input only";

    // A password with a line break would shift the tool's answers.
    EXPECT_EQ("KOVA MS: An answer to a Java tool cannot hold a line break. (80000100)",
              errorOf([&] { Controller->isPasswordCorrect("s3cret\rPass"); }));
}

TEST_F(KOVAmsControllerThreads, ToolsRunFromAnInstallationPathWithABlank) {
    TestTempDir outside;
    const std::string blank = outside / "with blank";
    // The copy is a complete second installation. Links are copied as links instead of being
    // followed to their targets.
    std::filesystem::copy(Tree.path(), blank,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::copy_symlinks);
    ::setenv("KOVA_EXECUTABLE_DIRECTORY", blank.c_str(), 1);
    Configuration.setServiceKey("Ab3xYz9");
    Configuration.setServiceSeed(cipherOf("Ab3xYz9", "s3cretPass").c_str());
    bool correct = false;
    // The outcome is stored and not checked at once. errorOf catches an exception, so the next
    // line puts the environment variable back even when the tool fails.
    const std::string result = errorOf([&] { correct = Controller->isPasswordCorrect("s3cretPass"); });
    ::setenv("KOVA_EXECUTABLE_DIRECTORY", Tree.path().c_str(), 1);
    EXPECT_EQ("<no error>", result);
    EXPECT_TRUE(correct);
    // The log is read from the copy, which proves that the tool ran in the directory with the
    // blank and not in the original tree.
    std::ifstream calls(blank + "/kovams-calls.log");
    std::string line;
    std::getline(calls, line);
    // The recorded arguments are separated by tabs and end with the class name: the path was not
    // split at its blank, and no password is among them.
    EXPECT_EQ("java\t-Xmx256M\torg.kova.ms.tools.SubstitutionCipher", line);
}
