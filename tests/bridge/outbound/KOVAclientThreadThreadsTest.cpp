// Tests of the delivery thread against a scripted LLP peer on 127.0.0.1, with KOVA MS's incoming
// files dropped by its test double: delivery, refusal, resends, connect failures, which files it
// takes and in what order, and stopping.
#include "KOVAclientTestSupport.h"

#include "COLerror.h"
#include "KOVAclientThread.h"

#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <utime.h>

namespace {

using Clock = std::chrono::steady_clock;

// The tests judge a run from outside: by the log text, the frames the peer took and the files left
// in the incoming directory. The delivery thread changes all three while the test body runs, so a
// test first waits for a log entry, a frame or a vanished file before it asserts on them.
class KOVAclientThreadThreads : public KOVAclientFixture {
protected:
    /// A thread for client 0.
    std::unique_ptr<KOVAclientThread> thread() {
        // The thread is handed plain addresses of the fixture's configuration and client. A
        // unique_ptr local to a test body is destroyed before the fixture is, so the addresses
        // outlast the thread.
        return std::make_unique<KOVAclientThread>(&Config, &client());
    }
};

// The log searches build on this text, so client 0 has to be named "Client 1" in the fixture's
// configuration; another name would make the waits run out.
const std::string Prefix = "Client \"Client 1\"";

TEST_F(KOVAclientThreadThreads, AFileReachesThePeerAsOneExactFrameAndIsDeletedOnceAnswered) {
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    peerAt(peer.Port);
    // A zero byte inside the message goes with it.
    const std::string message = messageWithId("MSG1") + std::string("NTE|1|a\0b", 9) + "\r";
    const std::string path = KOVAms->deliver("CPA.1", message);
    auto delivering = thread();
    delivering->start();
    ASSERT_TRUE(peer.waitForFrames(1));
    // The acknowledgement is logged before the file is removed, so this entry alone does not prove
    // the removal. The loop after it polls for up to 500 x 10 ms = 5 s.
    ASSERT_TRUE(waitForLog(Prefix + ": Received a positive acknowledgement."));
    for (int wait = 0; wait < 500 && exists(path); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    delivering->stop();
    // Compared as std::string, so the bytes from the zero byte on count too. The NTE text was
    // built with an explicit length of 9: seven characters up to "a", the zero byte and "b".
    // Without the length it would have ended after seven.
    EXPECT_EQ((std::vector<std::string>{message}), peer.frames());
    EXPECT_FALSE(exists(path));
    const std::string text = log();
    const std::string port = std::to_string(peer.Port);
    // The entries are listed in the order they must appear. Carriage returns of a message are
    // expected as newlines, and the expected text of the sent message ends just before the zero
    // byte.
    const std::vector<std::string> entries = {
        Prefix + " starting.",
        Prefix + " started.",
        Prefix + ": Found an incoming message: CPA.1",
        Prefix + ": Attempting to connect to 127.0.0.1 on port " + port + ".",
        Prefix + ": Connection successful.",
        Prefix + ": Sending a message.",
        "Message:\nMSH|^~\\&|SA|SF|RA|RF|TS||ADT^A01|MSG1|P|2.4\nPID|1||12345\nNTE|1|a",
        Prefix + ": Received a positive acknowledgement.",
        "Message:\n" + std::string("MSH|^~\\&|RA|RF|SA|SF|TS||ACK|AMSG1|P|2.4\nMSA|AA|MSG1\n"),
        Prefix + " stopping.",
        Prefix + " stopped.",
    };
    size_t at = 0;
    for (const std::string& entry : entries) {
        // Each search starts behind the previous match. That proves the order, while other log
        // text may lie in between.
        const size_t found = text.find(entry, at);
        ASSERT_NE(std::string::npos, found) << entry << "\nin\n" << text;
        at = found + entry.size();
    }
    // A delivery without trouble sends nothing to the mailer.
    EXPECT_TRUE(KOVAtestMailbox::take().empty());
}

TEST_F(KOVAclientThreadThreads, AnUnansweredFileIsSentOncePlusEachResendThenRenamed) {
    // The retry count does not include the first send: 0 retries give one frame, 2 retries give
    // three. The error text differs too, since with no retries there is no maximum to reach.
    const struct {
        unsigned Retries;
        size_t Sends;
        const char* Error;
    } cases[] = {
        {0, 1, "Timed out trying to send the message."},
        {2, 3, "Reached the maximum number of retries for sending the message."},
    };
    for (const auto& c : cases) {
        Log.text();
        ScriptedPeer peer([](const std::string&, size_t) { return std::string(); });
        peerAt(peer.Port);
        {
            // The lock guards the configuration shared with the delivery thread. Its scope closes
            // before the start, so the test does not hold it during the run.
            COLlocker lock(KOVAconfigurationLock());
            client().setAckTimeOut(200);
            client().setRetryCount(c.Retries);
        }
        const std::string name = "CPA.retries" + std::to_string(c.Retries);
        const std::string path = KOVAms->deliver(name, messageWithId("MSG1"));
        // Taken before the start and compared as a difference below, so that a rename logged by
        // the preceding case does not count.
        const size_t renamedBefore = countInLog(Prefix + ": Renamed the incoming file to ");
        auto delivering = thread();
        const auto started = Clock::now();
        delivering->start();
        // The rename is the last step for a failed file, so once it is logged all sends and their
        // waits are over. The full path, different in each case, keeps an older entry from
        // matching.
        ASSERT_TRUE(waitForLog(Prefix + ": Renamed the incoming file to " + path + ".Error", 1));
        const auto took = Clock::now() - started;
        delivering->stop();
        EXPECT_EQ(c.Sends, peer.frames().size()) << c.Retries;
        EXPECT_FALSE(exists(path));
        EXPECT_TRUE(exists(path + ".Error"));
        // Each send has to wait out its full 200 ms: at least 200 ms for one send and 600 ms for
        // three. There is no upper bound, because scans and scheduling add to it.
        EXPECT_GE(took, std::chrono::milliseconds(200 * c.Sends)) << c.Retries;
        EXPECT_EQ(renamedBefore + 1, countInLog(Prefix + ": Renamed the incoming file to "));
        EXPECT_NE(std::string::npos,
                  log().find(Prefix + ": Error while trying to send a message:\n" + c.Error))
            << c.Retries;
        const std::vector<std::string> mailed = KOVAtestMailbox::take();
        size_t resends = 0;
        for (const std::string& entry : mailed) {
            resends +=
                entry.find("\nClient Connection: Timed out trying to send message. Attempting to send the "
                           "message again.") != std::string::npos;
        }
        // The mailer gets one entry for each resend, none for the first send. Together with the
        // error and the rename this makes two mails for 0 retries and four for 2.
        EXPECT_EQ(c.Retries, resends);
        // The error entries and the rename's went to the mailer as well.
        EXPECT_EQ(c.Retries + 2, mailed.size());
    }
}

TEST_F(KOVAclientThreadThreads, ARefusalInAnyFormRenamesTheFile) {
    // The first three cases keep the type ACK and vary the code in MSA-1. The last one turns this
    // round: its code AA would accept, so only the message type NACK can cause the refusal.
    const struct {
        const char* Answer;
    } cases[] = {
        {"MSH|^~\\&|RA|RF|SA|SF|TS||ACK|A1|P|2.4\rMSA|AE|MSG1\r"},
        {"MSH|^~\\&|RA|RF|SA|SF|TS||ACK|A1|P|2.4\rMSA|AR|MSG1\r"},
        {"MSH|^~\\&|RA|RF|SA|SF|TS||ACK|A1|P|2.4\rMSA|CR|MSG1\r"},
        // The NACK of this system's own servers; its MSH-9 alone refuses.
        {"MSH|^~\\&|RA|RF|SA|SF|TS||NACK|AMSG1|P|2.4\rMSA|AE|MSG1\r"},
        {"MSH|^~\\&|RA|RF|SA|SF|TS||NACK|AMSG1|P|2.4\rMSA|AA|MSG1\r"},
    };
    // Each case needs a file name of its own. The previous case leaves its ".Error" file behind,
    // and a second failure under the same name would get a numbered name instead of the one waited
    // for.
    int number = 0;
    for (const auto& c : cases) {
        const std::string answer = c.Answer;
        ScriptedPeer peer([&](const std::string&, size_t) { return answer; });
        peerAt(peer.Port);
        const std::string path = KOVAms->deliver("CPA." + std::to_string(++number), messageWithId("MSG1"));
        auto delivering = thread();
        delivering->start();
        ASSERT_TRUE(waitForLog(Prefix + ": Renamed the incoming file to " + path + ".Error")) << answer;
        delivering->stop();
        std::string shown = answer;
        // The log shows the answer with newlines for carriage returns, so the expected text is
        // converted in the same way.
        for (char& byte : shown) {
            byte = byte == '\r' ? '\n' : byte;
        }
        EXPECT_NE(std::string::npos, log().find(Prefix +
                                                ": Error while trying to send a message:\n"
                                                "Received a negative acknowledgement:\n" +
                                                shown))
            << answer;
        EXPECT_TRUE(exists(path + ".Error"));
    }
}

TEST_F(KOVAclientThreadThreads, ARefusedPortLeavesTheFileAndIsTriedAgainAfterGrowingPauses) {
    peerAt(freeLocalPort());
    {
        COLlocker lock(KOVAconfigurationLock());
        // A refused connect fails at once rather than timing out, so this value shows up here as
        // the length of the first pause.
        client().setConnectionTimeOut(150);
    }
    const std::string path = KOVAms->deliver("CPA.1", messageWithId("MSG1"));
    auto delivering = thread();
    const auto started = Clock::now();
    delivering->start();
    const std::string failed = Prefix +
                               ": Failed connecting with the following error:\nAn error occurred while "
                               "attempting to connect:\n";
    ASSERT_TRUE(waitForLog(failed, 3));
    const auto took = Clock::now() - started;
    delivering->stop();
    // Two pauses lie between three attempts: ConnectionTimeOut, then twice that.
    EXPECT_GE(took, std::chrono::milliseconds(150 + 300));
    EXPECT_TRUE(exists(path));
    // Each logged attempt has its logged failure: the stop fell into a pause and not between the
    // two entries. Further attempts before the stop do no harm, as both counts grow together.
    EXPECT_EQ(countInLog(failed), countInLog(Prefix + ": Attempting to connect to 127.0.0.1"));
    // A stop while connecting ends the run without the "stopped" entry.
    EXPECT_EQ(0u, countInLog(Prefix + " stopped."));
}

TEST_F(KOVAclientThreadThreads, AFileRemovedWhileItsPeerIsDownEndsTheConnectTries) {
    peerAt(freeLocalPort());
    {
        COLlocker lock(KOVAconfigurationLock());
        // A short base keeps the growing pauses small, 50 ms and then 100 ms, so the thread soon
        // comes back to the file after it is removed.
        client().setConnectionTimeOut(50);
    }
    const std::string path = KOVAms->deliver("CPA.1", messageWithId("MSG1"));
    auto delivering = thread();
    delivering->start();
    const std::string failed = Prefix + ": Failed connecting with the following error:";
    ASSERT_TRUE(waitForLog(failed, 2));
    ASSERT_EQ(0, ::unlink(path.c_str()));
    ASSERT_TRUE(waitForLog(Prefix + ": The incoming file is gone; another process took it."));
    // Counted only after the thread has reported the file gone. The 300 ms that follow would leave
    // room for more attempts if the thread still held on to the message.
    const size_t failures = countInLog(failed);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    delivering->stop();
    // A message that is no longer there must not go on failing.
    EXPECT_EQ(failures, countInLog(failed));
    // Unlike a stop that interrupts connecting, this one meets a thread that has given up the file
    // and is scanning again, so the run ends with its usual entry.
    EXPECT_EQ(1u, countInLog(Prefix + " stopped."));
}

TEST_F(KOVAclientThreadThreads, AStopDuringThePauseAfterARefusedConnectReturnsAtOnce) {
    peerAt(freeLocalPort());
    {
        COLlocker lock(KOVAconfigurationLock());
        // The first pause would last a minute, so a stop that returns within one second must have
        // interrupted the pause itself.
        client().setConnectionTimeOut(60000);
    }
    const std::string path = KOVAms->deliver("CPA.1", messageWithId("MSG1"));
    auto delivering = thread();
    delivering->start();
    // The failure is logged before the pause begins, which puts the following stop inside the
    // pause.
    ASSERT_TRUE(waitForLog(Prefix + ": Failed connecting with the following error:"));
    const auto started = Clock::now();
    delivering->stop();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(1));
    EXPECT_TRUE(exists(path));
    // The pause counts as part of connecting: the stop is logged as begun, but the run ends
    // without the closing entry.
    EXPECT_EQ(0u, countInLog(Prefix + " stopped."));
    EXPECT_EQ(1u, countInLog(Prefix + " stopping."));
}

TEST_F(KOVAclientThreadThreads, AStopDuringALongAcknowledgementWaitEndsAfterTheGraceAndKeepsTheFile) {
    // An empty answer keeps the peer silent while the connection stands, so the thread stays in
    // its acknowledgement wait.
    ScriptedPeer peer([](const std::string&, size_t) { return std::string(); });
    peerAt(peer.Port);
    {
        COLlocker lock(KOVAconfigurationLock());
        // The time-out and the retries are set high so that the stop, not either of them, ends the
        // delivery.
        client().setAckTimeOut(10000);
        client().setRetryCount(10);
    }
    const std::string path = KOVAms->deliver("CPA.1", messageWithId("MSG1"));
    auto delivering = thread();
    delivering->start();
    ASSERT_TRUE(peer.waitForFrames(1));
    const auto started = Clock::now();
    delivering->stop();
    const auto took = Clock::now() - started;
    // The answer in flight gets its grace, and no more.
    EXPECT_GE(took, std::chrono::milliseconds(KOVAclientThread::StopGrace));
    // The 1500 ms on top leave room for scheduling on a busy machine, yet are far less than the
    // acknowledgement time-out.
    EXPECT_LT(took, std::chrono::milliseconds(KOVAclientThread::StopGrace + 1500));
    EXPECT_TRUE(exists(path));
    EXPECT_FALSE(exists(path + ".Error"));
    EXPECT_EQ(
        1u, countInLog(Prefix + ": The delivery was cut short by a stop; the incoming file keeps its name."));
    // A delivery cut by a stop is no failure of the message. It logs no sending error and causes
    // no rename, and so the file can be taken again under its old name.
    EXPECT_EQ(0u, countInLog("Error while trying to send a message:"));
    EXPECT_EQ(1u, countInLog(Prefix + " stopped."));

    // The next start sends it again.
    ScriptedPeer answering([](const std::string& message, size_t) { return ackOf(message); });
    peerAt(answering.Port);
    // The same object is started a second time, and the client now points to the port of the new
    // peer. The second run therefore has to work with the changed configuration.
    delivering->start();
    ASSERT_TRUE(answering.waitForFrames(1));
    ASSERT_TRUE(waitForLog(Prefix + ": Received a positive acknowledgement."));
    delivering->stop();
    EXPECT_FALSE(exists(path));
}

TEST_F(KOVAclientThreadThreads, AStopWaitsForAnAnswerThatComesWithinTheGrace) {
    // The answer comes 700 ms after the frame; the stop asks at once, and nothing is cut.
    ScriptedPeer peer([](const std::string& message, size_t) {
        // This delay has to stay below KOVAclientThread::StopGrace; a longer one would have the
        // stop cut the delivery, as in the test before.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        return ackOf(message);
    });
    peerAt(peer.Port);
    {
        COLlocker lock(KOVAconfigurationLock());
        client().setAckTimeOut(10000);
    }
    const std::string path = KOVAms->deliver("CPA.1", messageWithId("MSG1"));
    auto delivering = thread();
    delivering->start();
    ASSERT_TRUE(peer.waitForFrames(1));
    // There is no wait for the log or the removal around this call. The checks after it hold only
    // because stop() returns after the answer has been handled and the file removed.
    delivering->stop();
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(exists(path + ".Error"));
    EXPECT_EQ(1u, countInLog(Prefix + ": Received a positive acknowledgement."));
    EXPECT_EQ(0u, countInLog("cut short by a stop"));
}

TEST_F(KOVAclientThreadThreads, OnlyTheClientsOwnNonEmptyPlainFilesAreTaken) {
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    peerAt(peer.Port);
    // Apart from "CPA.1", each entry breaks one rule: it has no content, ends in ".Error", has a
    // name not routed to this client, or is a directory.
    const std::string empty = KOVAms->deliver("CPA.empty", "");
    const std::string failed = KOVAms->deliver("CPA.2.Error", messageWithId("E"));
    const std::string other = KOVAms->deliver("OTHER.1", messageWithId("O"));
    const std::string unclaimed = KOVAms->deliver("nobody.1", messageWithId("N"));
    const std::string directory = incoming("CPA.directory");
    ::mkdir(directory.c_str(), 0700);
    // Made last on purpose. Older files go first, so a file wrongly accepted would be due before
    // this one and show up as an extra frame.
    const std::string mine = KOVAms->deliver("CPA.1", messageWithId("MINE"));
    auto delivering = thread();
    delivering->start();
    ASSERT_TRUE(waitForLog(Prefix + ": Received a positive acknowledgement."));
    // Several scans more.
    const size_t scans = countInLog(Prefix + " started.");
    // Gives the thread time for more scans after its only delivery. A file skipped at first but
    // taken later would then add a frame and a "Found" entry.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    delivering->stop();
    EXPECT_EQ(1u, scans);
    EXPECT_EQ((std::vector<std::string>{messageWithId("MINE")}), peer.frames());
    EXPECT_FALSE(exists(mine));
    for (const std::string& path : {empty, failed, other, unclaimed, directory}) {
        EXPECT_TRUE(exists(path)) << path;
    }
    EXPECT_EQ(1u, countInLog(": Found an incoming message: "));
}

TEST_F(KOVAclientThreadThreads, TheOldestFileGoesFirst) {
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    peerAt(peer.Port);
    // "z" is made first; the listing gives "a" first. Creation times count to the second at
    // worst, so the second file comes more than a second later.
    KOVAms->deliver("CPA.z", messageWithId("Z"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    KOVAms->deliver("CPA.a", messageWithId("A"));
    auto delivering = thread();
    // Asked directly before the start, while no delivery thread is touching the directory. The
    // result is the bare file name without the directory.
    EXPECT_EQ(
        "CPA.z",
        std::string(delivering->findNextIncomingFile(KOVAms->receiverIncomingDirectory().c_str()).c_str()));
    delivering->start();
    ASSERT_TRUE(peer.waitForFrames(2));
    delivering->stop();
    EXPECT_EQ((std::vector<std::string>{messageWithId("Z"), messageWithId("A")}), peer.frames());
}

TEST_F(KOVAclientThreadThreads, TheFirstRouteWhoseNameOccursDecides) {
    {
        COLlocker lock(KOVAconfigurationLock());
        ReceiverConfiguration& receiver = Config.kovaMs().receiver();
        // Index 0 is removed each time because the list shrinks with each removal. The fixture's
        // own routes must go, or one of them could decide before the routes under test.
        while (receiver.countOfReceiverRoute() > 0) {
            receiver.removeReceiverRoute(0);
        }
    }
    // The order of these calls is the order of the list and so part of the test: with "AB" ahead
    // of "A", the file "xAByz" would go to Client 2.
    route("A", "Client 1");
    route("AB", "Client 2");
    route("Q", "client 1"); // case counts
    Client* second;
    {
        COLlocker lock(KOVAconfigurationLock());
        second = &Config.clientList().addClient();
        second->setName("Client 2");
    }
    // Neither thread is started; only its routing decision is asked for.
    KOVAclientThread first(&Config, &client());
    KOVAclientThread other(&Config, second);
    const struct {
        const char* Name;
        bool First;
        bool Second;
    } cases[] = {
        {"xAByz", true, false}, // "A" comes first in the list and occurs too
        {"xBz", false, false},  // no route
        {"Qa", false, false},   // "client 1" is not "Client 1"
        {"zzA", true, false},
    };
    for (const auto& c : cases) {
        // With "Qa", the routes "A" and "AB" do not occur, since the small "a" does not match. "Q"
        // does occur and decides, but its client name equals neither thread's, so both answer
        // false.
        EXPECT_EQ(c.First, first.belongsToClient(c.Name)) << c.Name;
        EXPECT_EQ(c.Second, other.belongsToClient(c.Name)) << c.Name;
    }
    // A route without a name claims every file.
    {
        COLlocker lock(KOVAconfigurationLock());
        // Route 0 is the "A" route to Client 1, and as the first in the list it is asked before
        // the other two. The name "xBz" matched no route in the cases above.
        Config.kovaMs().receiver().receiverRoute(0).setCpaName("");
    }
    EXPECT_TRUE(first.belongsToClient("xBz"));
}

TEST_F(KOVAclientThreadThreads, AFileWhoseErrorNameIsTakenGetsTheNextFreeNumberAndIsSentOnce) {
    ScriptedPeer peer([](const std::string& message, size_t) {
        // The control ID selects the answer, so one peer can refuse the first file and accept the
        // second.
        return controlIdOf(message) == "REFUSED" ? ackOf(message, "AE") : ackOf(message);
    });
    peerAt(peer.Port);
    const std::string path = KOVAms->deliver("CPA.7", messageWithId("REFUSED"));
    // With ".Error" and ".Error.1" both taken, the next free name is ".Error.2".
    KOVAms->deliver("CPA.7.Error", "an earlier failure");
    KOVAms->deliver("CPA.7.Error.1", "a later one");
    const std::string later = KOVAms->deliver("CPA.8", messageWithId("LATER"));
    auto delivering = thread();
    delivering->start();
    // Only the second file gets a positive answer, and it is the younger one. This entry therefore
    // also means that the refused file has been dealt with.
    ASSERT_TRUE(waitForLog(Prefix + ": Received a positive acknowledgement."));
    // Some scans more.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    delivering->stop();
    // Exactly two frames: the numbered error names are not taken up as incoming files by later
    // scans, any more than a plain ".Error" is.
    EXPECT_EQ((std::vector<std::string>{messageWithId("REFUSED"), messageWithId("LATER")}), peer.frames());
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(exists(later));
    // Tree.read is given a path relative to the tree, so the tree's path and the slash after it
    // are cut off. The earlier error files must keep their content.
    EXPECT_EQ("an earlier failure", Tree.read(path.substr(Tree.path().size() + 1) + ".Error"));
    EXPECT_EQ("a later one", Tree.read(path.substr(Tree.path().size() + 1) + ".Error.1"));
    EXPECT_EQ(messageWithId("REFUSED"), Tree.read(path.substr(Tree.path().size() + 1) + ".Error.2"));
    EXPECT_EQ(1u, countInLog(Prefix + ": Renamed the incoming file to " + path + ".Error.2"));
}

/// A delivery thread whose removals and renames fail while Blocked is set, as in a directory
/// that has turned read-only (the tests run as root, whom permissions do not stop).
class BlockedFilesThread : public KOVAclientThread {
public:
    using KOVAclientThread::KOVAclientThread;
    // The run calls the overrides below and reads the members of this class. It has to end here,
    // before those members are destroyed and the base destructor takes over.
    ~BlockedFilesThread() override { stop(); }

    // Atomic because the test clears it while the delivery thread reads it. Stuck is a plain
    // string and so must not change during a run.
    std::atomic<bool> Blocked{true};
    /// What the paths that are blocked contain; set before the start.
    std::string Stuck;
    /// Set: the next removal throws something that is not a COLerror, once.
    std::atomic<bool> Unexpected{false};

protected:
    void removeFile(const COLstring& path) override {
        // The exchange reads and clears the flag in one step, so exactly one removal throws. It
        // comes ahead of the check and thus works whether or not Blocked is set.
        if (Unexpected.exchange(false)) {
            throw std::runtime_error("unexpected");
        }
        check(path);
        KOVAclientThread::removeFile(path);
    }
    void renameFile(const COLstring& from, const COLstring& to) override {
        // Only the source path is checked, so a blocked file cannot be moved whatever the target
        // name is.
        check(from);
        KOVAclientThread::renameFile(from, to);
    }

private:
    void check(const COLstring& path) {
        // A path is blocked if it contains Stuck anywhere. "CPA.1" would therefore block "CPA.10"
        // as well; tests have to choose names that do not contain one another.
        if (Blocked && std::string(path.c_str()).find(Stuck) != std::string::npos) {
            throw COLerror("::remove '" + path + "' failed: Read-only file system", 30);
        }
    }
};

TEST_F(KOVAclientThreadThreads, AJudgedFileThatCanNeitherGoNorBeRenamedIsSentOnlyOnce) {
    const struct {
        const char* Code;
        const char* Failure; // logged once
        const char* Done;    // logged once the directory lets it go
    } cases[] = {
        {"AA",
         ": Error removing the delivered incoming file; it is not sent again, and the removal is tried "
         "again:\n",
         ": Removed the delivered incoming file "},
        {"AE", ": Error renaming the incoming file:\n", ": Renamed the incoming file to "},
    };
    int number = 0;
    for (const auto& c : cases) {
        // Declared ahead of the peer, whose script holds a reference to it, so that it is
        // destroyed after the peer.
        const std::string code = c.Code;
        ScriptedPeer peer([&](const std::string& message, size_t) {
            return controlIdOf(message) == "STUCK" ? ackOf(message, code) : ackOf(message);
        });
        peerAt(peer.Port);
        // The counter goes up twice in each case: CPA.1 is stuck and CPA.2 comes later, then CPA.3
        // and CPA.4. No later file contains the stuck path, so only the stuck one is blocked.
        const std::string path = KOVAms->deliver("CPA." + std::to_string(++number), messageWithId("STUCK"));
        BlockedFilesThread delivering(&Config, &client());
        delivering.Stuck = path;
        delivering.start();
        ASSERT_TRUE(waitForLog(Prefix + c.Failure)) << code;
        // About fifty scans and tries later, nothing was sent again and nothing logged again.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_EQ(1u, peer.frameCount()) << code;
        // The step fails again on each new try, but only its first failure is logged.
        EXPECT_EQ(1u, countInLog(Prefix + c.Failure)) << code;
        EXPECT_TRUE(exists(path)) << code;
        // A later file is not held up.
        const std::string later = KOVAms->deliver("CPA." + std::to_string(++number), messageWithId("LATER"));
        ASSERT_TRUE(peer.waitForFrames(2)) << code;
        // The second frame only shows that the later file was sent. Its removal follows the
        // answer, so it is polled for, up to 5 s.
        for (int wait = 0; wait < 500 && exists(later); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(exists(later)) << code;
        // Once the directory lets it, the step is done.
        delivering.Blocked = false;
        ASSERT_TRUE(waitForLog(Prefix + c.Done + path)) << code;
        delivering.stop();
        EXPECT_FALSE(exists(path)) << code;
        // One frame for each of the two files: catching up on the removal or the rename does not
        // send the judged file again.
        EXPECT_EQ(2u, peer.frameCount()) << code;
    }
}

TEST_F(KOVAclientThreadThreads, TheRunGoesOnAfterAnUnexpectedError) {
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    peerAt(peer.Port);
    const std::string first = KOVAms->deliver("CPA.1", messageWithId("FIRST"));
    BlockedFilesThread delivering(&Config, &client());
    delivering.Blocked = false;
    // The exception comes from the removal of the first file, that is, after its message was sent
    // and answered.
    delivering.Unexpected = true;
    delivering.start();
    ASSERT_TRUE(waitForLog(Prefix + ": Unhandled exception in run."));
    // Dropped only after the error is logged, so its delivery proves that the loop is still
    // scanning.
    const std::string second = KOVAms->deliver("CPA.2", messageWithId("SECOND"));
    for (int wait = 0; wait < 2000 && (exists(first) || exists(second)); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    delivering.stop();
    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
    EXPECT_EQ(1u, countInLog(Prefix + ": Unhandled exception in run."));
    EXPECT_EQ(1u, countInLog(Prefix + " stopped."));
}

TEST_F(KOVAclientThreadThreads, AFileLargerThan256MiBIsRefusedAtOnceAndTheNextIsStillDelivered) {
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    peerAt(peer.Port);
    // Sparse, so they take no room.
    const struct {
        // The sizes are 5 GiB, which does not fit in 32 bits, and 268435457 bytes, one more than
        // the limit of 268435456.
        const char* Name;
        long long Size;
    } cases[] = {{"CPA.0huge", 5LL << 30}, {"CPA.0justover", (256LL << 20) + 1}};
    for (const auto& c : cases) {
        const int file = ::open(incoming(c.Name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        // Extends the empty file to the given size without writing data. The thread is not yet
        // running, so it cannot come upon a file that is still empty.
        ASSERT_EQ(0, ::ftruncate(file, c.Size));
        ::close(file);
    }
    const std::string next = KOVAms->deliver("CPA.1", messageWithId("MSG1"));
    auto delivering = thread();
    delivering->start();
    // The two large files are older than "CPA.1" and are due first, so this acknowledgement comes
    // after both have been refused.
    ASSERT_TRUE(waitForLog(Prefix + ": Received a positive acknowledgement."));
    delivering->stop();
    for (const auto& c : cases) {
        EXPECT_TRUE(exists(incoming(c.Name) + ".Error")) << c.Name;
        EXPECT_EQ(1u, countInLog(Prefix + ": Renamed the incoming file to " + incoming(c.Name) + ".Error"));
    }
    EXPECT_FALSE(exists(next));
    EXPECT_EQ(2u, countInLog(Prefix + ": Error while trying to send a message:\nThe message is larger than "
                                      "256 MiB."));
    EXPECT_EQ((std::vector<std::string>{messageWithId("MSG1")}), peer.frames());
    // An oversized file is a failure of that one message and must not surface as an error of the
    // run.
    EXPECT_EQ(0u, countInLog("Error in run:"));
}

TEST_F(KOVAclientThreadThreads, StartRefusesARunningThreadAndAPortOutsideTcp) {
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    peerAt(peer.Port);
    auto delivering = thread();
    delivering->start();
    // The refused second start is both thrown and logged, and it leaves the running thread to be
    // stopped as usual.
    EXPECT_THROW(delivering->start(), COLerror);
    EXPECT_EQ(1u, countInLog(Prefix + ": Error while starting:\nThread is ALREADY started!"));
    delivering->stop();

    // 0 would connect nowhere.
    for (const unsigned int port : {70000u, 0u}) {
        SCOPED_TRACE(port);
        {
            COLlocker lock(KOVAconfigurationLock());
            client().setHostPort(port);
        }
        const std::string text = "The port " + std::to_string(port) + " is not a TCP port.";
        // Caught by hand because the text and the code of the error are checked as well as its
        // type.
        try {
            delivering->start();
            FAIL() << "started";
        } catch (const COLerror& error) {
            EXPECT_EQ(text, error.Description());
            EXPECT_EQ(0x80000100u, error.Code());
        }
        EXPECT_EQ(1u, countInLog(Prefix + ": Error while starting:\n" + text));
    }
    // A wait of zero length succeeds at once: the refused starts have left no thread running.
    EXPECT_TRUE(delivering->wait(0));
}

TEST_F(KOVAclientThreadThreads, AnEmptyOrMissingIncomingDirectoryIsWaitedOn) {
    ::rmdir(KOVAms->receiverIncomingDirectory().c_str());
    auto delivering = thread();
    // An empty name stands for "nothing to take", and a missing directory gives the same result as
    // an empty one.
    EXPECT_EQ(0u, delivering->findNextIncomingFile(KOVAms->receiverIncomingDirectory().c_str()).size());
    delivering->start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    delivering->stop();
    // Searches for the bare word, so an error entry of whatever kind during the 100 ms of scanning
    // would fail the test.
    EXPECT_EQ(0u, countInLog("Error"));
    EXPECT_EQ(1u, countInLog(Prefix + " stopped."));
}

} // namespace
