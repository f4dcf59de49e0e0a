// Delivers KOVA MS's incoming files to the independent python3-hl7 MLLP receiver, to show that
// the delivery thread speaks LLP as someone else's receiver does and reads its answers rightly.
#include "KOVAclientTestSupport.h"

#include "KOVAclientThread.h"
#include "TestPythonPeer.h"

namespace {

// Starts an external receiver process for each acknowledgement code, reads its port from its first
// line of output and delivers one file to it. The receiver's next line confirms the control id it
// parsed, and the log and the file's name show how the thread took the answer.
class KOVAclientPythonPeerThreads : public KOVAclientFixture {};

const std::string Prefix = "Client \"Client 1\"";

TEST_F(KOVAclientPythonPeerThreads, AnAcceptedFileIsDeletedAndARefusedOneMarked) {
    const struct {
        const char* Code;
        bool Delivered;
    } cases[] = {{"AA", true}, {"AE", false}};
    int number = 0;
    for (const auto& c : cases) {
        PythonPeer peer({KOVA_MLLP_RECEIVER, c.Code});
        ASSERT_GT(peer.Pid, 0);
        const std::string port = peer.line();
        ASSERT_FALSE(port.empty());
        peerAt(static_cast<uint16_t>(std::stoi(port)));
        // A new id for each case, MSG1 then MSG2, keeps file names and log lines apart.
        const std::string id = "MSG" + std::to_string(++number);
        const std::string path = KOVAms->deliver("CPA." + id, messageWithId(id));
        KOVAclientThread delivering(&Config, &client());
        delivering.start();
        EXPECT_EQ("received " + id, peer.line());
        const std::string outcome = c.Delivered
                                        ? Prefix + ": Received a positive acknowledgement."
                                        : Prefix + ": Renamed the incoming file to " + path + ".Error";
        ASSERT_TRUE(waitForLog(outcome)) << c.Code;
        // The log line may come before the file leaves its name, so this allows up to 5 s (500
        // waits of 10 ms) before stopping the thread.
        for (int wait = 0; wait < 500 && exists(path); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        delivering.stop();
        EXPECT_FALSE(exists(path)) << c.Code;
        EXPECT_EQ(!c.Delivered, exists(path + ".Error")) << c.Code;
    }
}

} // namespace
