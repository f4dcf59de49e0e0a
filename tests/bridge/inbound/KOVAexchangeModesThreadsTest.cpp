// The message files handed to KOVA MS hold patient data: a payload and its descriptor are for
// the owner and its group, and so is a directory of the exchange that the writer makes for them.
#include "KOVAserverTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace {

using KOVAexchangeModesThreads = KOVAserverFixture;

std::string mode(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return "missing";
    }
    char text[8];
    std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(status.st_mode & 0777));
    return text;
}

TEST_F(KOVAexchangeModesThreads, PayloadsDescriptorsAndTheDirectoriesMadeForThemAreForOwnerAndGroup) {
    const mode_t umaskBefore = umask(022);
    addServer("S1");
    startAll();
    // The descriptors' directory is missing: the writer makes it.
    std::string descriptors = KovaMs->descriptorDirectory();
    descriptors.pop_back();
    std::filesystem::remove_all(descriptors);
    ASSERT_EQ("missing", mode(descriptors));
    LLPtestPeer peer(port());
    peer.send(hl7Message("M1"));
    EXPECT_EQ("AA", segmentField(peer.receive(), "MSA", 1));
    umask(umaskBefore);

    const std::vector<std::string> payloads = KOVAmsTestDouble::filesIn(KovaMs->outgoingDirectory());
    ASSERT_EQ(1u, payloads.size());
    EXPECT_EQ("640", mode(KovaMs->outgoingDirectory() + payloads[0]));
    const std::vector<std::string> written = KOVAmsTestDouble::filesIn(KovaMs->descriptorDirectory());
    ASSERT_EQ(1u, written.size());
    EXPECT_EQ("640", mode(KovaMs->descriptorDirectory() + written[0]));
    EXPECT_EQ("750", mode(descriptors));
}

} // namespace
