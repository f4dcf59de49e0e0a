// Tests of the client manager: one delivery thread per client, in step with the ClientList.
#include "KOVAclientTestSupport.h"

#include "COLerror.h"
#include "KOVAclientManager.h"
#include "KOVAclientThread.h"

namespace {

// Checks that the manager's thread at each index serves the very Client object at that index of
// the ClientList, through starting, stopping, adding and removing. Each test fills the list with
// clients() before the manager first sees it, then calls the manager and compares both sides by
// address. Refusals are read through thrown(), which turns a COLerror into its text and code, and
// a thread counts as running while wait(0) returns false. No messages are delivered here.
class KOVAclientManagerThreads : public KOVAclientFixture {
protected:
    /// Replaces the clients by new ones with these names, each with the defaults.
    void clients(const std::vector<std::string>& names) {
        // Changes the list directly, not through the manager, so it belongs before startAll(); the
        // fixture's own client goes too.
        COLlocker lock(KOVAconfigurationLock());
        ClientList& list = Config.clientList();
        while (list.countOfClient() > 0) {
            list.removeClient(0);
        }
        for (const std::string& name : names) {
            Client& added = list.addClient();
            // The defaults come first, or they would replace the name and poll time set next.
            added.setDefaults();
            added.setName(name.c_str());
            added.setPollTime(20);
        }
    }
    std::string nameOf(KOVAclientThread& thread) {
        // The name is copied into the returned string before the lock is released.
        COLlocker lock(KOVAconfigurationLock());
        return thread.client()->name().c_str();
    }
    static bool running(KOVAclientThread& thread) { return !thread.wait(0); }
    /// The text of what the call throws; "<none>" when it throws nothing.
    template <class Call>
    static std::string thrown(Call call, unsigned* code = nullptr) {
        // Catches COLerror alone; another exception passes on and fails the test. The code is
        // written only on a throw, so a caller's initial 0 stays otherwise.
        try {
            call();
        } catch (const COLerror& error) {
            if (code) {
                *code = error.Code();
            }
            return error.Description();
        }
        return "<none>";
    }

    // Built after the fixture has filled Config and destroyed before the fixture lets go of it.
    KOVAclientManager Manager{&Config};
};

TEST_F(KOVAclientManagerThreads, AnEmptyListStartsNothing) {
    clients({});
    Manager.startAll();
    EXPECT_EQ(0u, Manager.countOfThread());
    Manager.stopAll();
}

TEST_F(KOVAclientManagerThreads, ADuplicateNameEndsTheStartWithTheClientsBeforeItRunning) {
    // A is unique and starts. B at index 1 clashes with index 3, which ends the start there, so C
    // never runs although its name is unique.
    clients({"A", "B", "C", "B"});
    unsigned code = 0;
    EXPECT_EQ("Client Manager: Error while starting the TCP/IP client manager:\r\nThe name \"B\" is not a "
              "unique name.\n",
              thrown([&] { Manager.startAll(); }, &code));
    EXPECT_EQ(0x80000100u, code);
    // Every client has its thread, in step with the list.
    ASSERT_EQ(4u, Manager.countOfThread());
    // Threads exist even for the clients the start never reached; only running them was cut short.
    for (uint32_t index = 0; index < 4; ++index) {
        EXPECT_EQ(&Config.clientList().client(index), Manager.thread(index).client());
    }
    EXPECT_TRUE(running(Manager.thread(0)));
    EXPECT_FALSE(running(Manager.thread(1)));
    EXPECT_FALSE(running(Manager.thread(2)));
    EXPECT_FALSE(running(Manager.thread(3)));
    // Also covers stopping threads that were never started.
    Manager.stopAll();
    EXPECT_FALSE(running(Manager.thread(0)));
}

TEST_F(KOVAclientManagerThreads, NamesDifferingInCaseAreDifferentNames) {
    clients({"Client 1", "client 1"});
    Manager.startAll();
    EXPECT_TRUE(running(Manager.thread(0)));
    EXPECT_TRUE(running(Manager.thread(1)));
    // Matches neither name exactly, so it is free.
    EXPECT_EQ("<none>", thrown([&] { Manager.checkUniqueName("CLIENT 1"); }));
    EXPECT_EQ("The name \"client 1\" is not a unique name.",
              thrown([&] { Manager.checkUniqueName("client 1"); }));
    // Index 1 is left out of the comparison and is the only holder of this name; the next check
    // fails because index 0 holds the other.
    EXPECT_EQ("<none>", thrown([&] { Manager.checkUniqueNameExcept("client 1", 1); }));
    EXPECT_EQ("The name \"Client 1\" is not a unique name.",
              thrown([&] { Manager.checkUniqueNameExcept("Client 1", 1); }));
    // The threads stay after stopAll, and start again.
    Manager.stopAll();
    ASSERT_EQ(2u, Manager.countOfThread());
    EXPECT_FALSE(running(Manager.thread(0)));
    Manager.startClient(1);
    EXPECT_TRUE(running(Manager.thread(1)));
    Manager.stopClient(1);
    EXPECT_FALSE(running(Manager.thread(1)));
}

TEST_F(KOVAclientManagerThreads, AClientThatCannotStartEndsTheStartWithItsCode) {
    clients({"A", "B"});
    {
        COLlocker lock(KOVAconfigurationLock());
        // Above 65535, the highest TCP port. The setter takes it, and the refusal comes only when
        // the client starts.
        Config.clientList().client(1).setHostPort(70000);
    }
    unsigned code = 0;
    EXPECT_EQ(
        "Client Manager: Error while starting the TCP/IP client manager:\r\nThe port 70000 is not a TCP "
        "port.\n",
        thrown([&] { Manager.startAll(); }, &code));
    // The same code as for a duplicate name; only the text tells the two apart.
    EXPECT_EQ(0x80000100u, code);
    EXPECT_TRUE(running(Manager.thread(0)));
    EXPECT_FALSE(running(Manager.thread(1)));
}

TEST_F(KOVAclientManagerThreads, RemovingTheFirstOfThreeKeepsThreadsAndClientsInStep) {
    clients({"A", "B", "C"});
    Manager.startAll();
    // Removes a client whose thread is running; B and C move from indexes 1 and 2 to 0 and 1 and
    // must keep running.
    Manager.removeClient(0);
    ASSERT_EQ(2u, Config.clientList().countOfClient());
    ASSERT_EQ(2u, Manager.countOfThread());
    for (uint32_t index = 0; index < 2; ++index) {
        EXPECT_EQ(&Config.clientList().client(index), Manager.thread(index).client());
        EXPECT_TRUE(running(Manager.thread(index)));
    }
    // The addresses would also agree if the wrong client had gone; the names show that it was A.
    EXPECT_EQ("B", nameOf(Manager.thread(0)));
    EXPECT_EQ("C", nameOf(Manager.thread(1)));

    // A client added through the manager gets its thread at the end, not started.
    KOVAclientThread* added = Manager.addClient();
    ASSERT_EQ(3u, Manager.countOfThread());
    EXPECT_EQ(added, &Manager.thread(2));
    EXPECT_EQ(&Config.clientList().client(2), added->client());
    EXPECT_FALSE(running(*added));
    Manager.stopAll();
}

TEST_F(KOVAclientManagerThreads, AnIndexBeyondTheListIsRefused) {
    clients({"A", "B", "C"});
    Manager.startAll();
    // Three clients have indexes 0 to 2, so 3 is the first one beyond. This text lacks the "Error
    // while starting" part that startAll() puts before its errors.
    const std::string refused = "Client Manager: There is no client at index 3.";
    unsigned code = 0;
    EXPECT_EQ(refused, thrown([&] { Manager.removeClient(3); }, &code));
    EXPECT_EQ(0x80000100u, code);
    EXPECT_EQ(refused, thrown([&] { Manager.startClient(3); }));
    EXPECT_EQ(refused, thrown([&] { Manager.stopClient(3); }));
    // The refused removal must leave both sides as they were.
    EXPECT_EQ(3u, Config.clientList().countOfClient());
    EXPECT_EQ(3u, Manager.countOfThread());
}

} // namespace
