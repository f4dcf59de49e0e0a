// Tests of an LLP server that answers through the HL7 engine library: its first reply loads the
// definition file without holding up the other servers, from the bytes that were checked.
#include "ACKfakeVtxControls.h"
#include "KOVAserverTestSupport.h"

#include <condition_variable>
#include <cstdio>
#include <sys/stat.h>

namespace {

using KOVAserverQsdThreads = KOVAserverFixture;

// A race on the definition's name, held open: it leads to a FIFO by the time the library loads.
TEST_F(KOVAserverQsdThreads, AFirstReplyThatLoadsItsDefinitionHoldsUpNoOtherServer) {
    // The library beside the executable is the tests' own, whose loads the test can hold.
    ASSERT_EQ(::symlink(ACK_FAKE_VTX, (Directory / "VTX_LIB3.dll").c_str()), 0);
    ACKfakeVtx().reset(0, false);
    const std::string checked = "[generate]\nMSH|^~\\&|CHECKED\n";
    const std::string path = Directory.write("held.qsd", checked);
    {
        Server& server = addServer("Q");
        COLlocker lock(KOVAconfigurationLock());
        server.setAckGenerationType(AckEngineQsd::type());
        static_cast<AckEngineQsd&>(server.ackGeneration()).setGenerationQsdFileName("held.qsd");
    }
    addServer("N");
    startAll();

    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::string loaded;
    ACKfakeVtxLoadHook hook([&](const char* fileName) {
        ::mkfifo((Directory / "fifo").c_str(), 0600);
        std::rename((Directory / "fifo").c_str(), path.c_str());
        std::unique_lock<std::mutex> guard(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(60), [&] { return released; });
        loaded = ACKreadWithoutWaiting(fileName);
    });

    LLPtestPeer held(port(0));
    held.send(hl7Message("Q1"));
    {
        std::unique_lock<std::mutex> guard(mutex);
        EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return entered; }));
    }
    // While the load is held: the other server answers, and another thread takes the lock.
    LLPtestPeer other(port(1));
    other.send(hl7Message("N1"));
    const std::string otherReply = other.receive();
    std::atomic<bool> locked{false};
    std::thread taker([&locked] {
        COLlocker lock(KOVAconfigurationLock());
        locked = true;
    });
    const bool lockTaken = eventually([&locked] { return locked.load(); });
    {
        std::lock_guard<std::mutex> guard(mutex);
        released = true;
    }
    changed.notify_all();
    taker.join();
    EXPECT_EQ("AA", segmentField(otherReply, "MSA", 1)) << otherReply;
    EXPECT_TRUE(lockTaken);

    // The held server then answers with the library's acknowledgement, made from the checked bytes.
    EXPECT_EQ(held.receive(), "MSH|^~\\&|RA|RF|SA|SF|TS||ACK|1|P|2.4\rMSA|AA|1\r");
    EXPECT_EQ(loaded, checked);
}

} // namespace
