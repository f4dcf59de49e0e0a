// Tests of the error mail's settings: defaults and the mail password kept out of the file.
#include "COLostream.h"
#include "COLtestSupport.h"
#include "ConfigurationTestSupport.h"
#include "KOVApasswordProtection.h"
#include "KOVAtestLog.h"

#include <sys/stat.h>

namespace {

// Takes the mailer's password through its setter, the stored form, the configuration file and a
// reload, and compares the clear text at each end. The fixture gives each test default settings
// and points the process-wide log at Sink and its errors at KOVAtestMailbox, so a test can count
// what was reported. The key is a file in the test's Directory, which tests overwrite or delete to
// make a stored value unreadable.
class ErrorMailerConfigurationTest : public ConfigurationFixture {
protected:
    ErrorMailerConfigurationTest() : Stream(Sink) {
        Config().setDefaults();
        KOVAlog::instance().setLevel(1);
        KOVAlog::instance().attach(Stream);
        KOVAlog::setErrorHandler(&KOVAtestMailbox::receive);
        // Empties the mailbox, so that entries left by an earlier test are not counted in this
        // one.
        KOVAtestMailbox::take();
    }
    ~ErrorMailerConfigurationTest() override {
        // The log outlives the fixture, while Stream and Sink are destroyed right after this body,
        // so the log must let go of the stream first.
        KOVAlog::instance().detach();
        KOVAlog::instance().setLevel(3);
        KOVAlog::setErrorHandler(nullptr);
    }

    ErrorMailerConfiguration& Mailer() { return Config().errorMailer(); }
    std::string keyPath() const { return Directory / "ConfigurationKey"; }

    /// Replaces the key with 32 other bytes.
    void changeKey() { Directory.write("ConfigurationKey", std::string(32, 'k')); }

    // Sink must stay declared before Stream: members are built in this order and Stream is
    // constructed on Sink.
    KOVAtestSink Sink;
    COLostream Stream;
};

const char* const Unreadable = "Configuration: The stored e-mail password cannot be read; enter it again.";

TEST_F(ErrorMailerConfigurationTest, ThePasswordIsNeverInTheFileAndReadsBackInClear) {
    const std::string password = "s3cr\xC3\xA9t <&> \"x\"";
    Mailer().setEmailPassword(password.c_str());
    EXPECT_EQ(password, str(Mailer().emailPassword()));
    Config().save();
    const std::string xml = fileBytes(Path);
    // Searches only for the plain ASCII start, which XML escaping would leave unchanged; the whole
    // password could be missed because of its & and < characters.
    EXPECT_EQ(std::string::npos, xml.find("s3cr")) << xml;
    EXPECT_NE(std::string::npos, xml.find("EmailPassword=\"AES:")) << xml;
    EXPECT_EQ(0u, str(Mailer().storedEmailPassword()).find("AES:"));

    struct stat status = {};
    ASSERT_EQ(0, ::stat(keyPath().c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 0777);
    EXPECT_EQ(32, status.st_size);

    auto tree = loaded(Path);
    EXPECT_EQ(password, str(tree->Record.errorMailer().emailPassword()));
    // A fresh nonce each time: equal passwords do not show as equal values.
    const COLstring first = Mailer().storedEmailPassword();
    Mailer().setEmailPassword(password.c_str());
    EXPECT_NE(str(first), str(Mailer().storedEmailPassword()));
    EXPECT_EQ(password, str(Mailer().emailPassword()));
    EXPECT_TRUE(KOVAtestMailbox::take().empty());
}

TEST_F(ErrorMailerConfigurationTest, AnEmptyPasswordStaysEmptyAndMakesNoKey) {
    Mailer().setEmailPassword("");
    EXPECT_EQ("", str(Mailer().storedEmailPassword()));
    EXPECT_EQ("", str(Mailer().emailPassword()));
    // access gives 0 when the file exists, so a nonzero result means that no key was made.
    EXPECT_NE(0, ::access(keyPath().c_str(), F_OK));
}

TEST_F(ErrorMailerConfigurationTest, APlainOldValueLoadsAndIsProtectedWhenStoredAgain) {
    Directory.write("Configuration.xml",
                    "<Configuration><ErrorMailer EmailPassword=\"old plain\"/></Configuration>");
    auto tree = loaded(Path);
    ErrorMailerConfiguration& mailer = tree->Record.errorMailer();
    // A value without the "AES:" prefix is read as it stands; only the setter below turns it into
    // the protected form.
    EXPECT_EQ("old plain", str(mailer.emailPassword()));
    mailer.setEmailPassword(mailer.emailPassword());
    EXPECT_EQ(0u, str(mailer.storedEmailPassword()).find("AES:"));
    EXPECT_EQ("old plain", str(mailer.emailPassword()));
}

TEST_F(ErrorMailerConfigurationTest, AValueThatCannotBeOpenedReadsEmptyAndIsLoggedOnce) {
    Mailer().setEmailPassword("first");
    changeKey();
    // Two reads of the same unreadable value, yet a single entry is expected below.
    EXPECT_EQ("", str(Mailer().emailPassword()));
    EXPECT_EQ("", str(Mailer().emailPassword()));
    std::vector<std::string> entries = KOVAtestMailbox::take();
    ASSERT_EQ(1u, entries.size());
    EXPECT_NE(std::string::npos, entries[0].find(Unreadable)) << entries[0];
    EXPECT_EQ(std::string::npos, Sink.Text.find("first"));

    // Other ways a value cannot be opened: a cut value, a changed byte, not base64, no key.
    ::unlink(keyPath().c_str());
    Mailer().setEmailPassword("second");
    const std::string stored = str(Mailer().storedEmailPassword());
    // Index 10 lies past the four characters of "AES:", so the prefix stays intact. Swapping 'A'
    // for 'B', and anything else for 'A', makes sure the character really differs.
    const std::string changed = stored.substr(0, 10) + (stored[10] == 'A' ? 'B' : 'A') + stored.substr(11);
    for (const std::string& value : {stored.substr(0, stored.size() - 4), changed,
                                     std::string("AES:not base64!"), std::string("AES:")}) {
        SCOPED_TRACE(value);
        Directory.write("Other.xml",
                        "<Configuration><ErrorMailer EmailPassword=\"" + value + "\"/></Configuration>");
        auto tree = loaded(Directory / "Other.xml");
        EXPECT_EQ("", str(tree->Record.errorMailer().emailPassword()));
        EXPECT_EQ(1u, KOVAtestMailbox::take().size());
    }
    EXPECT_EQ("second", str(Mailer().emailPassword()));
    ::unlink(keyPath().c_str());
    // The same value was readable just before, so this shows that the key file is needed at every
    // read.
    EXPECT_EQ("", str(Mailer().emailPassword()));
    EXPECT_EQ(1u, KOVAtestMailbox::take().size());
}

TEST_F(ErrorMailerConfigurationTest, AKeyFileThatHoldsNoKeyIsNotReplaced) {
    Mailer().setEmailPassword("kept");
    const COLstring before = Mailer().storedEmailPassword();
    Directory.write("ConfigurationKey", "short");
    // The setter has to fail before it changes anything: a new key written here would make values
    // stored under the old one unreadable.
    EXPECT_EQ("Configuration: The key file " + keyPath() + " does not hold a key.",
              errorOf([&] { Mailer().setEmailPassword("new"); }));
    EXPECT_EQ(str(before), str(Mailer().storedEmailPassword()));
    EXPECT_EQ("short", fileBytes(keyPath()));
}

} // namespace
