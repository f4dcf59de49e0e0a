// KOVAformKeyStoreFileThreadsTest.cpp - the key store form given names of things that are no key
// store: a FIFO, a device, a file the kernel makes, one past the size limit and the service's own
// files are refused with the form's message, and nothing is copied into KOVA MS's "common".
#include "KOVAformPasswordTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace kovaformpassword;

namespace {

class KOVAformKeyStoreFileThreads : public KOVAformPasswordTest {
protected:
    Reply change(const std::string& keyStore) {
        return submit("editKeyStore.html", {{"ExistingPassword", InitialPassword},
                                            {"ValidKeyStore", "true"},
                                            {"KeyStore", keyStore},
                                            {"KeyStorePassword", "st0rePass"}});
    }
    /// The names in "common" with their sizes.
    std::string common() const {
        std::string listing;
        for (const auto& entry : std::filesystem::directory_iterator(Tree / "common")) {
            listing += entry.path().filename().string() + " " + std::to_string(entry.file_size()) + "\n";
        }
        return listing;
    }
};

TEST_F(KOVAformKeyStoreFileThreads, WhatIsNoStoredFileOrIsTheServicesOwnIsRefusedAndNothingCopied) {
    Tree.makeDir("outside");
    ASSERT_EQ(0, mkfifo((Tree / "outside/waiting.pfx").c_str(), 0600));
    ASSERT_EQ(0, symlink("/proc/self/environ", (Tree / "outside/environ.pfx").c_str()));
    ASSERT_EQ(0, symlink((Tree / "Configuration.xml").c_str(), (Tree / "outside/config.pfx").c_str()));
    Tree.write("ConfigurationKey", std::string(32, 'k'));
    const std::string limit(16 * 1024 * 1024, 'x');
    Tree.write("outside/large.pfx", limit + "x");
    const std::string notFound = "<b>Key Store File</b>: The file cannot be found.";
    const std::string unusable = "<b>Key Store File</b>: The file cannot be used as a key store.";
    const struct {
        std::string Path;
        const std::string& Message;
    } cases[] = {
        // No writer: a form that opened it to read would hang here.
        {Tree / "outside/waiting.pfx", notFound}, {"/dev/zero", notFound},
        {"/proc/self/environ", unusable},         {Tree / "outside/environ.pfx", unusable},
        {Tree / "outside/large.pfx", unusable},   {Tree / "Configuration.xml", unusable},
        {Tree / "outside/config.pfx", unusable},  {Tree / "ConfigurationKey", unusable},
        {Tree / "Installation.conf", unusable},
    };
    const std::string file = saved();
    const std::string before = common();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        const Reply reply = change(c.Path);
        ASSERT_EQ(200, reply.Status) << reply.Error;
        EXPECT_EQ(c.Message, postedError());
        EXPECT_FALSE(contains(calls(), "net\t")) << "KOVA MS was stopped: " << calls();
    }
    EXPECT_EQ(file, saved());
    EXPECT_EQ(before, common());

    // The limit itself is a key store.
    Tree.write("outside/large.pfx", limit);
    ASSERT_TRUE(redirected(change(Tree / "outside/large.pfx")));
    EXPECT_EQ(limit, Tree.read("common/large.pfx"));
}

} // namespace
