// KOVAserverManagerThreadsTest.cpp - the LLP servers of a configuration started together: a server
// whose port another socket holds is tried again until it listens, stopped or removed.
#include "KOVAserverTestSupport.h"

namespace {

class KOVAserverManagerThreads : public KOVAserverFixture {
protected:
    KOVAserverManagerThreads() { KOVAserverManager::setListenRetryInterval(200); }
    ~KOVAserverManagerThreads() override {
        KOVAserverManager::setListenRetryInterval(KOVAserverManager::ListenRetryInterval);
    }
    /// Holds the port of the server at the index on the loopback address; the socket.
    int hold(uint32_t index) { return holdLocalPort(portOf(index)); }
    uint16_t portOf(uint32_t index) {
        COLlocker lock(KOVAconfigurationLock());
        return static_cast<uint16_t>(Tree->Record.serverList().server(index).port());
    }
};

TEST_F(KOVAserverManagerThreads, AHeldPortLeavesTheOthersListeningAndIsTriedUntilItComesFree) {
    addServer("Held");
    addServer("Free");
    const int occupant = hold(0);
    ASSERT_GE(occupant, 0);
    KOVAserverManager& manager = startAll();
    EXPECT_TRUE(listensOn(portOf(1)));
    EXPECT_TRUE(manager.isRetrying(0));
    EXPECT_FALSE(manager.isRetrying(1));
    // A few tries, each failing quietly after the first.
    EXPECT_TRUE(eventually([&] { return Log.countEntries("Server \"Held\" starting.") >= 3; }));
    const std::vector<std::string> errors = KOVAserverTestLog::errors();
    EXPECT_EQ(1, std::count_if(errors.begin(), errors.end(),
                               [](const std::string& entry) {
                                   return entry.rfind("Server \"Held\": Error while starting:", 0) == 0;
                               }))
        << testing::PrintToString(errors);
    // The socket's own report of the failed listen is no second mail.
    EXPECT_EQ(1,
              std::count_if(errors.begin(), errors.end(),
                            [](const std::string& entry) { return entry.rfind("Server \"Held\"", 0) == 0; }))
        << testing::PrintToString(errors);
    EXPECT_TRUE(Log.text().find("Server \"Held\" Error:\r\n") != std::string::npos);
    ::close(occupant);
    EXPECT_TRUE(eventually([&] { return listensOn(portOf(0)); }));
    EXPECT_TRUE(eventually([&] { return !manager.isRetrying(0); }));
    manager.stopAll();
}

TEST_F(KOVAserverManagerThreads, AStoppedOrRemovedServerIsTriedNoMore) {
    addServer("Stopped");
    addServer("Removed");
    const int first = hold(0);
    const int second = hold(1);
    KOVAserverManager& manager = startAll();
    ASSERT_TRUE(manager.isRetrying(0) && manager.isRetrying(1));
    manager.stopServer(0);
    manager.removeServer(1);
    EXPECT_FALSE(manager.isRetrying(0));
    ::close(first);
    ::close(second);
    const int before = Log.countEntries("Server \"Stopped\" starting.");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(before, Log.countEntries("Server \"Stopped\" starting."));
    EXPECT_FALSE(manager.listener(0).isListening());
    // Started again by hand (as the server form does), it listens at once.
    manager.startServer(0);
    EXPECT_TRUE(listensOn(portOf(0)));
}

// Only the port is worth another try: a server that cannot start for its settings fails the start.
TEST_F(KOVAserverManagerThreads, AFailureOtherThanTheListenStillFailsTheStart) {
    Server& server = addServer("NoPort");
    {
        COLlocker lock(KOVAconfigurationLock());
        server.setPort(0);
    }
    EXPECT_THROW(startAll(), COLerror);
    EXPECT_FALSE(Manager->isRetrying(0));
}

} // namespace
