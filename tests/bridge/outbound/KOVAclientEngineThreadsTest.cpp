// Tests of the delivery thread with the HL7 engine library's engine: the library is loaded at the
// start, and each verification mode refuses what it should.
#include "KOVAclientTestSupport.h"

#include "ACKfakeVtxControls.h"
#include "COLerror.h"
#include "KOVAclientThread.h"

#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {

// Runs a real KOVAclientThread against a ScriptedPeer on loopback and judges it by the service log
// and by what is left of the incoming file. The tests that deliver set up client 0 under the
// configuration lock, point it at the peer, drop a message file, start the thread, wait for a log
// line and stop the thread before the last checks. The definition file name and the mode given to
// AckEngineQsd decide which answers pass. One test puts its own library in the engine's place to
// act in the middle of a load, and another removes the library so that the start must fail.
class KOVAclientEngineThreads : public KOVAclientFixture {};

// The fixture never names client 0, so this is the name setDefaults() leaves it with.
const std::string Prefix = "Client \"Client 1\"";

/// With the line ends the log shows.
std::string shown(std::string text) {
    // Segments end in a bare CR, so "MSH...\rPID...\r" becomes two LF-ended lines of the same
    // length, to match what log() returns.
    for (char& byte : text) {
        byte = byte == '\r' ? '\n' : byte;
    }
    return text;
}

TEST_F(KOVAclientEngineThreads, ADefaultClientStartsWithTheLibraryBesideTheExecutable) {
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    {
        COLlocker lock(KOVAconfigurationLock());
        client().setDefaults();
        // Set after the defaults, which would replace the fixture's short poll time.
        client().setPollTime(20);
    }
    peerAt(peer.Port);
    const std::string path = KOVAms->deliver("CPA.1", messageWithId("MSG1"));
    KOVAclientThread delivering(&Config, &client());
    delivering.start();
    ASSERT_TRUE(waitForLog(Prefix + ": Received a positive acknowledgement."));
    delivering.stop();
    // The acknowledgement can be logged before the file is removed, so this looks only once the
    // thread has stopped.
    EXPECT_FALSE(exists(path));
}

TEST_F(KOVAclientEngineThreads, EachModeRefusesWhatItShould) {
    const std::string message = messageWithId("MSG1");
    const struct {
        unsigned Mode;
        const char* Definition;
        std::string Answer;
        std::string Error;
    } cases[] = {
        {1, "ack_verify.qsd", message,
         "The message is not recognized as an acknowledgement:\n" + shown(message)},
        // MSA-2 names the message, but the parties stand as they did in it.
        {2, "ack_verify.qsd", "MSH|^~\\&|SA|SF|RA|RF|TS||ACK|A1|P|2.4\rMSA|AA|MSG1\r",
         "Could not validate this acknowledgement:\nMSH|^~\\&|SA|SF|RA|RF|TS||ACK|A1|P|2.4\nMSA|AA|MSG1\n"},
        {1, "nowhere.qsd", ackOf(message),
         "Could not verify the acknowledgement:\n" + shown(ackOf(message)) +
             "\nReceived the following error:\nThe verification Qsd file nowhere.qsd does not exist.\n"},
    };
    // Gives each case its own file, CPA.1 to CPA.3; the part before the dot picks the route to
    // this client.
    int number = 0;
    for (const auto& c : cases) {
        ScriptedPeer peer([&](const std::string&, size_t) { return c.Answer; });
        {
            COLlocker lock(KOVAconfigurationLock());
            client().setAckVerificationType(AckEngineQsd::type());
            // The cast to a reference throws std::bad_cast for another engine type, so the type
            // has to be set first; the fixture had chosen AckEngineNoQsd.
            auto& engine = dynamic_cast<AckEngineQsd&>(client().ackVerification());
            engine.setVerificationQsdFileName(c.Definition);
            engine.setVerificationMode(c.Mode);
        }
        peerAt(peer.Port);
        const std::string path = KOVAms->deliver("CPA." + std::to_string(++number), message);
        KOVAclientThread delivering(&Config, &client());
        delivering.start();
        // The log runs on through all cases, but the path in this line differs for each, so an
        // earlier case cannot satisfy the wait.
        ASSERT_TRUE(waitForLog(Prefix + ": Renamed the incoming file to " + path + ".Error")) << c.Error;
        delivering.stop();
        // Exactly one entry: the fixture sets the retry count to 0, and the three error texts
        // differ from one another.
        EXPECT_EQ(1u, countInLog(Prefix + ": Error while trying to send a message:\n" + c.Error)) << log();
    }
    // With both parties swapped, mode 2 accepts.
    ScriptedPeer peer([](const std::string& answered, size_t) { return ackOf(answered); });
    {
        COLlocker lock(KOVAconfigurationLock());
        // The type is still AckEngineQsd from the loop; the file name must be set again because
        // the last case left nowhere.qsd there.
        auto& engine = dynamic_cast<AckEngineQsd&>(client().ackVerification());
        engine.setVerificationQsdFileName("ack_verify.qsd");
        engine.setVerificationMode(2);
    }
    peerAt(peer.Port);
    const std::string path = KOVAms->deliver("CPA.accepted", message);
    KOVAclientThread delivering(&Config, &client());
    delivering.start();
    ASSERT_TRUE(waitForLog(Prefix + ": Received a positive acknowledgement."));
    delivering.stop();
    EXPECT_FALSE(exists(path));
}

// The same race on a client's definition: its name leads to a FIFO by the time the library loads.
TEST_F(KOVAclientEngineThreads, AFirstVerdictLoadsTheCheckedBytesWithoutTheLock) {
    // The library beside the executable is the tests' own, which calls the test at each load.
    ASSERT_EQ(::unlink((Tree / "VTX_LIB3.dll").c_str()), 0);
    // symlink() fails when the name exists, hence the unlink before it.
    ASSERT_EQ(::symlink(ACK_FAKE_VTX, (Tree / "VTX_LIB3.dll").c_str()), 0);
    ACKfakeVtx().reset(0, false);
    const std::string checked = "[message Ack]\nack\n";
    const std::string path = Tree.write("held.qsd", checked);
    {
        COLlocker lock(KOVAconfigurationLock());
        client().setAckVerificationType(AckEngineQsd::type());
        auto& engine = dynamic_cast<AckEngineQsd&>(client().ackVerification());
        engine.setVerificationQsdFileName("held.qsd");
        engine.setVerificationMode(1);
    }
    // Written by the taker thread and polled by the hook on another, so it has to be atomic.
    std::atomic<bool> locked{false};
    std::thread taker;
    bool lockTaken = false;
    std::string loaded;
    ACKfakeVtxLoadHook hook([&](const char* fileName) {
        ::mkfifo((Tree / "fifo").c_str(), 0600);
        // The rename swaps the FIFO in under the definition's name in one step. Opening that name
        // again would no longer reach the checked bytes.
        std::rename((Tree / "fifo").c_str(), path.c_str());
        // A second thread asks for the lock, since only another thread's success shows that the
        // loading one does not hold it.
        taker = std::thread([&locked] {
            COLlocker lock(KOVAconfigurationLock());
            locked = true;
        });
        // Gives up after 1000 waits of 10 ms, about 10 s, so a load made under the lock fails the
        // test instead of hanging it.
        for (int wait = 0; wait < 1000 && !locked; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        lockTaken = locked;
        // Reads the file name the library was given while the FIFO is already in place, so the
        // content shows which bytes the load would use.
        loaded = ACKreadWithoutWaiting(fileName);
    });
    // The tests' library takes a reply that starts with "ACK" for the acknowledgement.
    ScriptedPeer peer([](const std::string&, size_t) { return std::string("ACK"); });
    peerAt(peer.Port);
    KOVAms->deliver("CPA.1", messageWithId("MSG1"));
    KOVAclientThread delivering(&Config, &client());
    delivering.start();
    // EXPECT, not ASSERT: an early return here would destroy a joinable std::thread, which ends
    // the process.
    EXPECT_TRUE(waitForLog(Prefix + ": Received a positive acknowledgement."));
    delivering.stop();
    // Not joinable when the hook never ran. Joined before the checks because the taker refers to
    // locals of this test.
    if (taker.joinable()) {
        taker.join();
    }
    EXPECT_TRUE(lockTaken);
    EXPECT_EQ(loaded, checked);
}

// Run on its own as well (ctest bridge.clientAbsentLibrary): once loaded, the library stays.
class KOVAclientAbsentLibraryThreads : public KOVAclientFixture {};

TEST_F(KOVAclientAbsentLibraryThreads, FailsTheStart) {
    // RTLD_NOLOAD yields a handle only if the library is already in the process, and that handle
    // counts as a reference to give back. With the library resident, deleting its file would not
    // make the start fail.
    if (void* resident = ::dlopen("VTX_LIB3.dll", RTLD_NOW | RTLD_NOLOAD)) {
        ::dlclose(resident);
        GTEST_SKIP() << "the library is resident from an earlier test";
    }
    ::unlink((Tree / "VTX_LIB3.dll").c_str());
    {
        COLlocker lock(KOVAconfigurationLock());
        // Brings back the default verification, which needs the library; the fixture's
        // AckEngineNoQsd would not show its absence.
        client().setDefaults();
    }
    KOVAclientThread delivering(&Config, &client());
    EXPECT_THROW(delivering.start(), COLerror);
    EXPECT_EQ(1u, countInLog(Prefix + ": Error while starting:\nUnable to load library: VTX_LIB3.dll"))
        << log();
    // The failed start leaves no thread running, so a wait of 0 succeeds at once.
    EXPECT_TRUE(delivering.wait(0));
}

} // namespace
