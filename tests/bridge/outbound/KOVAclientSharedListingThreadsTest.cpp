// Tests of delivery threads that share the incoming directory's listings: many idle clients list
// it far less often than they look, a new file is still found at once, a thread never takes a
// listing older than its own last removal or rename, and route changes count at the next look.
#include "KOVAclientTestSupport.h"

#include "KOVAclientThread.h"
#include "KOVAsharedListing.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

const std::string Prefix = "Client \"Client 1\"";

class KOVAclientSharedListingThreads : public KOVAclientFixture {
protected:
    /// Client 1 answering through the peer, and count - 1 more clients without routes, every one
    /// polling every 20 ms; their threads, not started.
    std::vector<std::unique_ptr<KOVAclientThread>> threads(size_t count, uint16_t port) {
        peerAt(port);
        std::vector<std::unique_ptr<KOVAclientThread>> made;
        made.push_back(std::make_unique<KOVAclientThread>(&Config, &client()));
        for (size_t index = 1; index < count; ++index) {
            Client* idle = nullptr;
            {
                COLlocker lock(KOVAconfigurationLock());
                idle = &Config.clientList().addClient();
                idle->setDefaults();
                idle->setName(("Idle " + std::to_string(index)).c_str());
                idle->setPollTime(20);
                idle->setHostAddress("127.0.0.1");
                idle->setHostPort(port);
            }
            made.push_back(std::make_unique<KOVAclientThread>(&Config, idle));
        }
        return made;
    }
    /// Drops a message file with its last write ten seconds back: taken at once.
    std::string dropOld(const std::string& name) {
        const std::string path = KOVAms->deliver(name, messageWithId(name));
        timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 10;
        times[1] = times[0];
        EXPECT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
        return path;
    }
    static void startAll(std::vector<std::unique_ptr<KOVAclientThread>>& all) {
        for (auto& thread : all) {
            thread->start();
        }
    }
    static void stopAll(std::vector<std::unique_ptr<KOVAclientThread>>& all) {
        for (auto& thread : all) {
            thread->stop();
        }
    }
};

TEST_F(KOVAclientSharedListingThreads, FiftyIdleClientsListRarelyAndANewFileIsStillDeliveredSoon) {
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    auto all = threads(50, peer.Port);
    startAll(all);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Ten poll periods: 500 looks at the directory, each of which listed it before.
    const uint64_t before = KOVAsharedListing::listingCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const uint64_t listings = KOVAsharedListing::listingCount() - before;
    EXPECT_LT(listings, 100u);
    EXPECT_GT(listings, 0u); // still looking

    const auto dropped = Clock::now();
    const std::string path = dropOld("CPA.1");
    ASSERT_TRUE(peer.waitForFrames(1));
    EXPECT_LT(Clock::now() - dropped, std::chrono::seconds(5));
    ASSERT_TRUE(waitForLog(Prefix + ": Received a positive acknowledgement."));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stopAll(all);
    EXPECT_EQ((std::vector<std::string>{messageWithId("CPA.1")}), peer.frames());
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(0u, countInLog("is gone"));
}

TEST_F(KOVAclientSharedListingThreads, NoListingOlderThanTheThreadsOwnRemovalOrRenameOffersTheFileAgain) {
    const struct {
        const char* Answer;
        const char* Settled; // what the log says once the file left its name
    } cases[] = {
        {"AA", ": Received a positive acknowledgement."},
        {"AR", ": Renamed the incoming file to "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        const size_t found = countInLog(": Found an incoming message: ");
        ScriptedPeer peer([&](const std::string& message, size_t) { return ackOf(message, c.Answer); });
        {
            COLlocker lock(KOVAconfigurationLock());
            // Long: the listing made just before the delivery would be young enough to serve.
            client().setPollTime(4000);
        }
        auto all = threads(1, peer.Port);
        const std::string name = std::string("CPA.") + c.Answer;
        const std::string path = dropOld(name);
        startAll(all);
        ASSERT_TRUE(waitForLog(Prefix + c.Settled));
        for (int wait = 0; wait < 500 && exists(path); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stopAll(all);
        EXPECT_EQ(1u, peer.frameCount());
        EXPECT_EQ(found + 1, countInLog(": Found an incoming message: "));
        EXPECT_EQ(0u, countInLog("is gone")) << log();
    }
}

TEST_F(KOVAclientSharedListingThreads, ARouteAddedWhileClientsIdleCountsAtTheNextLook) {
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    auto all = threads(5, peer.Port);
    const std::string path = dropOld("NEW.1");
    startAll(all);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(0u, peer.frameCount()); // no route names it
    route("NEW", "Client 1");         // without raising the configuration's generation
    ASSERT_TRUE(peer.waitForFrames(1));
    ASSERT_TRUE(waitForLog(Prefix + ": Received a positive acknowledgement."));
    stopAll(all);
    EXPECT_EQ((std::vector<std::string>{messageWithId("NEW.1")}), peer.frames());
}

} // namespace
