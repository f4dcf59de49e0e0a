// Kills a host of the LLP servers at random moments while a peer sends a stream: every message
// whose ACK arrived is with KOVA MS whole, no file under a final name is partial, and a host
// started again goes on without overwriting a file.
#include "KOVAserverTestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>

// Runs the server in a separate process, so that a SIGKILL ends it at an arbitrary point of its
// work while the test goes on and inspects the disk. The fixture's configuration is saved first;
// each round then starts a host, learns its port from its output, sends messages until replies
// stop, and compares the files left with what was sent and acknowledged. Those records and the
// file contents already seen carry over between rounds, so a later host is also held to what
// earlier ones left.
extern char** environ;

namespace {

/// The server host as a child process, its standard output read for the port.
class ServerHost {
public:
    // A failed pipe or spawn leaves Pid at -1, which the tests assert on before they ask for the
    // port.
    ServerHost() {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copy on descriptor 1 does not inherit close-on-exec, so the child keeps just that
        // one. With the parent's write end closed below, the child's death ends the stream and
        // port() need not wait for its time-out.
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
        char* argv[] = {const_cast<char*>(KOVA_SERVER_HOST), nullptr};
        if (posix_spawn(&Pid, KOVA_SERVER_HOST, &actions, nullptr, argv, environ) != 0) {
            Pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        Output = pipe[0];
    }
    // Also runs when a failed ASSERT leaves the round early, so no host outlives its round.
    ~ServerHost() {
        kill();
        ::close(Output);
    }
    /// The port it listens on; 0 when it did not say within 10 s.
    uint16_t port() {
        std::string line;
        char byte;
        pollfd wait{Output, POLLIN, 0};
        // Reading a byte at a time stops exactly at the newline: "40123\n" gives 40123. End of
        // stream ends the loop too, so a host that dies silently yields 0.
        while (::poll(&wait, 1, 10000) == 1 && ::read(Output, &byte, 1) == 1 && byte != '\n') {
            line += byte;
        }
        return line.empty() ? 0 : static_cast<uint16_t>(std::stoi(line));
    }
    // SIGKILL cannot be caught, so the host gets no chance to finish or tidy a file. Waiting for
    // the child means it can write nothing more once this returns. Resetting Pid makes the
    // destructor's second call do nothing.
    void kill() {
        if (Pid > 0) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
            Pid = -1;
        }
    }

    pid_t Pid = -1;

private:
    int Output = -1;
};

class KOVAserverKillThreads : public KOVAserverFixture {
protected:
    /// Checks what a killed server left: every descriptor is whole and names a whole payload of a
    /// message sent, every acknowledged message was handed over, and files under final names are
    /// whole and never change once written (filesSeen: full path to content, across rounds).
    /// Returns the descriptors' record ids.
    std::vector<std::string> checkFilesLeft(const std::set<std::string>& sent,
                                            const std::vector<std::string>& acknowledged,
                                            std::map<std::string, std::string>& filesSeen) {
        std::set<std::string> handedOver;
        // A vector, not a set, so that an id used twice reaches the caller twice.
        std::vector<std::string> ids;
        for (const std::string& name : KovaMs->descriptors()) {
            KOVAmsTestDouble::Descriptor descriptor = KovaMs->readDescriptor(name);
            // Messages are compared whole, so a payload cut short matches none of those sent.
            EXPECT_EQ(1u, sent.count(descriptor.Payload)) << name;
            ids.push_back(descriptor.member("recordId"));
            handedOver.insert(descriptor.Payload);
        }
        // The list spans all rounds so far, so a message acknowledged earlier and lost since fails
        // here too.
        for (const std::string& message : acknowledged) {
            EXPECT_EQ(1u, handedOver.count(message)) << message.substr(0, 60);
        }
        for (const std::string& directory : {KovaMs->outgoingDirectory(), KovaMs->descriptorDirectory()}) {
            for (const std::string& name : KOVAmsTestDouble::filesIn(directory)) {
                // A kill in mid-write may leave a partial file under a temporary name; that is
                // allowed.
                if (name.rfind(".kova-tmp", 0) == 0) {
                    continue;
                }
                // Cuts the test directory and its slash off the front: with "/tmp/t" as the base,
                // "/tmp/t/out/" becomes "out/".
                const std::string content =
                    Directory.read(directory.substr(Directory.path().size() + 1) + name);
                if (directory == KovaMs->outgoingDirectory()) {
                    EXPECT_EQ(1u, sent.count(content)) << name;
                }
                // emplace keeps an existing entry, so a new file is compared with itself, and a
                // known one with its content when first seen.
                const auto seen = filesSeen.emplace(directory + name, content);
                EXPECT_EQ(seen.first->second, content) << name << " was overwritten";
            }
        }
        return ids;
    }
};

TEST_F(KOVAserverKillThreads, AcknowledgedMessagesSurviveKills) {
    addServer("S1");
    {
        // The host shares no memory with this process, so the configuration must be on disk before
        // it starts.
        COLlocker lock(KOVAconfigurationLock());
        Tree->Record.save();
    }
    const unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Shown with a failure, so that the same delays and sizes can be drawn again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    std::set<std::string> sent;
    std::vector<std::string> acknowledged;
    std::map<std::string, std::string> filesSeen; // full path to content
    for (int round = 0; round < 6; ++round) {
        ServerHost host;
        ASSERT_GT(host.Pid, 0);
        const uint16_t port = host.port();
        ASSERT_NE(0, port);
        LLPtestPeer peer(port);
        ASSERT_TRUE(peer.Connected);
        const int delay = std::uniform_int_distribution<int>(20, 250)(random);
        std::thread killer([&host, delay] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            host.kill();
        });
        for (int index = 0;; ++index) {
            const std::string id = "K" + std::to_string(round) + "-" + std::to_string(index);
            const std::string message = hl7Message(
                id,
                "NTE|1||" + std::string(std::uniform_int_distribution<size_t>(0, 20000)(random), 'x') + "\r");
            // Recorded before sending: the host may store a message and die before its reply, and
            // that file must still count as sent.
            sent.insert(message);
            peer.send(message);
            const std::string reply = peer.receive(5000);
            // The loop has no other normal end: replies stop once the killer has struck.
            if (reply.empty()) {
                break;
            }
            ASSERT_EQ(id, segmentField(reply, "MSA", 2));
            acknowledged.push_back(message);
        }
        // The host must be dead before its files are checked, and the thread refers to a host
        // local to this round.
        killer.join();

        checkFilesLeft(sent, acknowledged, filesSeen);
    }
    // Without an acknowledged message the checks for lost ones would pass with nothing compared.
    EXPECT_GT(acknowledged.size(), 0u);
}

TEST_F(KOVAserverKillThreads, ThirtyTwoSendersLoseNothingAcknowledged) {
    constexpr int Senders = 32;
    addServer("S1");
    {
        COLlocker lock(KOVAconfigurationLock());
        Tree->Record.save();
    }
    const unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    // Guards the two collections the senders share. It is not held while a sender waits for its
    // reply, so the messages overlap at the server.
    std::mutex mutex;
    std::set<std::string> sent;
    std::vector<std::string> acknowledged;
    std::map<std::string, std::string> filesSeen; // full path to content
    for (int round = 0; round < 4; ++round) {
        ServerHost host;
        ASSERT_GT(host.Pid, 0);
        const uint16_t port = host.port();
        ASSERT_NE(0, port);
        const int delay = std::uniform_int_distribution<int>(30, 400)(random);
        std::vector<std::thread> senders;
        for (int sender = 0; sender < Senders; ++sender) {
            // Drawn here because the generator is not safe to use from several threads at once.
            const size_t size = std::uniform_int_distribution<size_t>(0, 5000)(random);
            senders.emplace_back([&, sender, size] {
                LLPtestPeer peer(port);
                for (int index = 0; peer.Connected; ++index) {
                    const std::string id = "M" + std::to_string(round) + "-" + std::to_string(sender) + "-" +
                                           std::to_string(index);
                    const std::string message = hl7Message(id, "NTE|1||" + std::string(size, 'y') + "\r");
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        sent.insert(message);
                    }
                    peer.send(message);
                    const std::string reply = peer.receive(5000);
                    if (reply.empty()) {
                        break;
                    }
                    std::lock_guard<std::mutex> lock(mutex);
                    EXPECT_EQ(id, segmentField(reply, "MSA", 2));
                    if (segmentField(reply, "MSA", 1) == "AA") {
                        acknowledged.push_back(message);
                    }
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        host.kill();
        // After the joins no sender touches the shared collections, so the check below reads them
        // without the mutex.
        for (std::thread& sender : senders) {
            sender.join();
        }

        // ... each under its own id.
        std::set<std::string> ids;
        for (const std::string& id : checkFilesLeft(sent, acknowledged, filesSeen)) {
            EXPECT_TRUE(ids.insert(id).second) << "record id " << id << " used twice";
        }
    }
    EXPECT_GT(acknowledged.size(), 0u);
}

} // namespace
