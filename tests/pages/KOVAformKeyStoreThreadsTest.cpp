// KOVAformKeyStoreThreadsTest.cpp - the key store form on its page, over a service whose KOVA MS
// runs on the installation tree's stand-ins: the checks, all made before KOVA MS is stopped, a
// key store of the user's and the placeholder as the saved Configuration.xml, KOVA MS's files
// and the call log show them, and the form as it is drawn.
#include "KOVAformPasswordTestSupport.h"

using namespace kovaformpassword;

namespace {

// The full text expected in common/dummykeystore.pfx, last line break included, because the tests
// compare it with the whole file.
const char* const Placeholder = "Please note - this is not a real key store.\n"
                                "You need to obtain your own PKCS12 or PFX key store.\n";

// The two helpers are the two ends of a test: change() posts the form, and savedKeyStore()
// condenses what the save left behind into one line to compare.
class KOVAformKeyStoreThreads : public KOVAformPasswordTest {
protected:
    /// Submits the form: the current password is the right one and the box ticked unless
    /// overridden; a field given as "(absent)" is not posted (an unticked box).
    Reply change(const Values& overrides) {
        // With no overrides only the empty path is wrong, so a test names just the fields it is
        // about and one bad override gives one message.
        Values fields = {{"ExistingPassword", InitialPassword},
                         {"ValidKeyStore", "true"},
                         {"KeyStore", ""},
                         {"KeyStorePassword", "st0rePass"}};
        // Browsers leave an unticked box out of the post altogether, so that case needs the field
        // erased; an empty or "false" value would be a different request.
        for (const auto& value : overrides) {
            if (value.second == "(absent)") {
                fields.erase(value.first);
            } else {
                fields[value.first] = value.second;
            }
        }
        return submit("editKeyStore.html", fields);
    }
    /// The key store as the saved file names it: ValidKeyStore, KeyStoreFile, OriginalKeyStoreFile
    /// and the sender's and receiver's KeyStore.
    std::string savedKeyStore() const {
        // One read serves all five attributes, so they come from the same save. The brackets keep
        // an empty OriginalKeyStoreFile visible, as "[]".
        const std::string file = saved();
        return attribute(file, "KovaMs", "ValidKeyStore") + " " + attribute(file, "KovaMs", "KeyStoreFile") +
               " [" + attribute(file, "KovaMs", "OriginalKeyStoreFile") + "] " +
               attribute(file, "Sender", "KeyStore") + " " + attribute(file, "Receiver", "KeyStore");
    }
};

// The submits share one installation and none may change it, so the files are compared once, after
// the last case.
TEST_F(KOVAformKeyStoreThreads, EachFailedCheckShowsItsMessagesBeforeKovaMsIsStopped) {
    Tree.makeDir("outside");
    // The directory exists and has a key store's extension, yet the form must answer as for a
    // missing file.
    Tree.makeDir("a directory.pfx");
    const std::string notFound = "<b>Key Store File</b>: The file cannot be found.";
    // A copy keeps its source's file name, as the next test shows, so a source called
    // passwords.xml would land on common/passwords.xml. These names are refused whatever the file
    // holds.
    const std::string unusable = "<b>Key Store File</b>: The file cannot be used as a key store.";
    // Building this table also creates the files. outside/store.pfx is written by the line break
    // case, and the later cases that only name it rely on that; without it they would get the
    // "cannot be found" message as well. The case with two faults shows that messages are joined
    // with <br>, the password's first.
    const struct {
        const char* Name;
        Values Fields;
        std::string Messages;
    } cases[] = {
        {"no path", {}, notFound},
        {"a missing file", {{"KeyStore", Tree / "missing.pfx"}}, notFound},
        {"a directory", {{"KeyStore", Tree / "a directory.pfx"}}, notFound},
        {"KOVA MS's trust store's name", {{"KeyStore", Tree.write("outside/cacerts", "x")}}, unusable},
        {"the plain password file's name",
         {{"KeyStore", Tree.write("outside/passwords.xml", "x")}},
         unusable},
        {"the password file's name", {{"KeyStore", Tree.write("outside/passwords", "x")}}, unusable},
        {"a path with a line break",
         {{"KeyStore", Tree.write("outside/store.pfx", "x") + "\n"}},
         "<b>Key Store File</b>: The value must not contain control characters."},
        {"a key store password with CR",
         {{"KeyStore", Tree / "outside/store.pfx"}, {"KeyStorePassword", "st0re\rPass"}},
         "<b>Key Store Password</b>: The value must not contain control characters."},
        {"current password broken, then the file",
         {{"ExistingPassword", "short"}, {"KeyStore", Tree / "missing.pfx"}},
         "<b>Current KOVA MS Password</b>: The password is not valid.<br>" + notFound},
        {"current password with CR",
         {{"ExistingPassword", std::string(InitialPassword) + "\r"},
          {"KeyStore", Tree / "outside/store.pfx"}},
         "<b>Current KOVA MS Password</b>: The password is not valid."},
        {"current password wrong",
         {{"ExistingPassword", "wr0ngPassword"}, {"KeyStore", Tree / "outside/store.pfx"}},
         "<b>Current KOVA MS Password</b>: The password is not correct."},
    };
    const std::string file = saved();
    const std::string passwords = passwordFile(InitialPassword);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Reply reply = change(c.Fields);
        // Status 200 means the form was drawn again; an accepted change redirects instead.
        ASSERT_EQ(200, reply.Status) << reply.Error;
        // The whole text is compared, so an additional message fails the case too.
        EXPECT_EQ(c.Messages, postedError());
        EXPECT_TRUE(contains(reply.Body, "<p class=\"message\">" + c.Messages + "</p>")) << reply.Body;
        EXPECT_FALSE(contains(calls(), "net\t")) << "KOVA MS was stopped: " << calls();
    }
    EXPECT_EQ(file, saved());
    EXPECT_EQ(passwords, passwordFile(InitialPassword));
    // The placeholder must outlast every refusal, since it is still the key store that the saved
    // file names.
    EXPECT_EQ(Placeholder, Tree.read("common/dummykeystore.pfx"));
    EXPECT_EQ("x", Tree.read("outside/cacerts"));
}

// The two halves depend on each other: unticking has something to undo only because the first
// submit installed a key store.
TEST_F(KOVAformKeyStoreThreads, AUserKeyStoreIsCopiedAndSavedAndUntickedGivesThePlaceholderBack) {
    Tree.makeDir("outside");
    const std::string source = Tree.write("outside/site store.pfx", "the site's key store");
    // The characters <, & and > in the password check that it is escaped when written into the XML
    // password file.
    ASSERT_TRUE(redirected(change({{"KeyStore", source}, {"KeyStorePassword", "st0re<&>Pass"}})));
    EXPECT_EQ("the site's key store", Tree.read("common/site store.pfx"));
    // Switching key stores removes the previous one from "common"; the second half checks the same
    // in the other direction.
    EXPECT_FALSE(std::filesystem::exists(Tree / "common/dummykeystore.pfx"));
    EXPECT_EQ("true common/site store.pfx [" + source + "] common/site store.pfx common/site store.pfx",
              savedKeyStore());
    EXPECT_EQ(passwordsWith("st0re&lt;&amp;&gt;Pass"), passwordFile(InitialPassword));
    EXPECT_TRUE(restarted()) << calls();
    EXPECT_FALSE(std::filesystem::exists(Tree / "common/passwords.xml"));

    // The form shows the stored key store, ticked, with its source; the passwords stay empty.
    const Reply shown = request("editKeyStore.html", {{"Action", "Modify"}, {"Index", "1"}}, {});
    ASSERT_EQ(200, shown.Status) << shown.Error;
    EXPECT_TRUE(contains(shown.Body, "name=\"ValidKeyStore\" value=\"true\" checked>")) << shown.Body;
    EXPECT_TRUE(contains(shown.Body, "name=\"KeyStore\" size=\"40\" value=\"" + source + "\">"))
        << shown.Body;

    // Unticked: the placeholder and the default key store password, whatever the path says.
    forgetCalls();
    // With the box ticked this missing path would be refused. The default st0rePass is still
    // posted as well, and the password file below shows that it is ignored.
    ASSERT_TRUE(redirected(change({{"ValidKeyStore", "(absent)"}, {"KeyStore", Tree / "missing.pfx"}})));
    EXPECT_EQ(Placeholder, Tree.read("common/dummykeystore.pfx"));
    EXPECT_FALSE(std::filesystem::exists(Tree / "common/site store.pfx"));
    EXPECT_EQ("false common/dummykeystore.pfx [] common/dummykeystore.pfx common/dummykeystore.pfx",
              savedKeyStore());
    EXPECT_EQ(passwordsWith("mossfern"), passwordFile(InitialPassword));
    EXPECT_TRUE(restarted()) << calls();
    const Reply placeholder = request("editKeyStore.html", {{"Action", "Modify"}, {"Index", "1"}}, {});
    // The ">" straight after the value matters: a ticked box would have " checked" there and not
    // match.
    EXPECT_TRUE(contains(placeholder.Body, "name=\"ValidKeyStore\" value=\"true\">")) << placeholder.Body;
    EXPECT_TRUE(contains(placeholder.Body, "name=\"KeyStore\" size=\"40\" value=\"\">")) << placeholder.Body;
}

TEST_F(KOVAformKeyStoreThreads, AFailedSubmitKeepsTheTickAndPathButNoPassword) {
    // The angle brackets make the path show whether it is escaped when drawn back into the form.
    const std::string missing = Tree / "missing <1>.pfx";
    const Reply reply = change({{"KeyStore", missing}});
    ASSERT_EQ(200, reply.Status) << reply.Error;
    EXPECT_TRUE(contains(reply.Body, "<a href=\"kovams.html?tabMode=3\"><img src=\"images/x.gif\""))
        << reply.Body;
    EXPECT_TRUE(contains(reply.Body, "<form id=\"keyStore\" method=\"post\">")) << reply.Body;
    EXPECT_TRUE(contains(reply.Body, "name=\"ValidKeyStore\" value=\"true\" checked>")) << reply.Body;
    // The "/" binds tighter than "+", so the path is built first. Only the file name is written
    // escaped here, which relies on the tree's own path having nothing to escape.
    EXPECT_TRUE(contains(reply.Body, "value=\"" + Tree / "missing &lt;1&gt;.pfx" + "\">")) << reply.Body;
    // Both passwords were posted with values. The expected tag is matched through to its ">", so a
    // value attribute in it would fail the test.
    for (const char* name : {"ExistingPassword", "KeyStorePassword"}) {
        EXPECT_TRUE(contains(reply.Body, "<input type=\"password\" id=\"" + std::string(name) + "\" name=\"" +
                                             name + "\" size=\"40\" autocomplete=\"off\">"))
            << name;
    }
}

} // namespace
