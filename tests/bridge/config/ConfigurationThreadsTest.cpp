// Tests of the configuration lock: readers that copy values under it while a writer changes and
// saves the tree.
#include "ConfigurationTestSupport.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using ConfigurationThreads = ConfigurationFixture;

/// What a reader copies from the tree, under the lock, and checks after releasing it.
struct Copied {
    // The members are plain values and string copies, with no reference into the tree. The writer
    // replaces the engine object, so a pointer kept past the lock could dangle.
    std::string ClientName;
    unsigned HostPort = 0;
    std::string HostAddress;
    unsigned ServerPort = 0;
    std::string Route;
    unsigned VerificationMode = 0;
    bool NoQsd = false;
    unsigned RecordId = 0;
};

TEST_F(ConfigurationThreads, ReadersCopyConsistentValuesWhileAWriterChangesAndSaves) {
    {
        // The inner block releases the lock before the threads start. Held any longer, it would
        // block them while this thread waits in join.
        COLlocker lock(KOVAconfigurationLock());
        Config().setDefaults();
        Config().clientList().addClient().setDefaults();
        Config().serverList().addServer().setDefaults();
    }
    constexpr unsigned Rounds = 200;
    std::atomic<bool> done{false};
    std::atomic<unsigned> failures{0};
    std::atomic<unsigned> reads{0};

    std::thread writer([&] {
        for (unsigned round = 1; round <= Rounds; ++round) {
            // One lock spans the changes of a round and its save, so readers see a whole round or
            // the one before, never a part.
            COLlocker lock(KOVAconfigurationLock());
            const std::string text = std::to_string(round);
            Client& client = Config().clientList().client(0);
            client.setName(("Client " + text).c_str());
            client.setHostPort(round);
            client.setHostAddress(("host" + text).c_str());
            // The engine object itself is replaced every other round.
            client.setAckVerificationType(round % 2 ? AckEngineNoQsd::type() : AckEngineQsd::type());
            // Must come after the swap, as a new engine starts with its own mode and would lose
            // the number. Odd rounds install AckEngineNoQsd, even ones AckEngineQsd.
            client.ackVerification().setVerificationMode(round);
            Server& server = Config().serverList().server(0);
            server.setPort(round);
            server.setRoute(("Route " + text).c_str());
            Config().serverList().setRecordId(round);
            Config().save();
        }
        // Ends the readers' loops. It is set after the last round has been saved.
        done = true;
    });
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 4; ++reader) {
        readers.emplace_back([&] {
            while (!done) {
                Copied copy;
                {
                    COLlocker lock(KOVAconfigurationLock());
                    Client& client = Config().clientList().client(0);
                    copy.ClientName = str(client.name());
                    copy.HostPort = client.hostPort();
                    copy.HostAddress = str(client.hostAddress());
                    copy.VerificationMode = client.ackVerification().verificationMode();
                    copy.NoQsd = dynamic_cast<AckEngineNoQsd*>(&client.ackVerification()) != nullptr;
                    Server& server = Config().serverList().server(0);
                    copy.ServerPort = server.port();
                    copy.Route = str(server.route());
                    copy.RecordId = Config().serverList().recordId();
                }
                // The lock is released by now, so counting and comparing do not hold up the
                // writer.
                ++reads;
                const unsigned round = copy.HostPort;
                // 5000 is the default host port. Rounds must stay below it, or a real round would
                // be skipped as if it were the defaults.
                if (round == 5000) {
                    continue; // the defaults, before the writer's first round
                }
                const std::string text = std::to_string(round);
                // The port read serves as the key for the other values. With port 7 the name must
                // be "Client 7", the address "host7", the mode 7 and the engine AckEngineNoQsd,
                // since 7 is odd.
                const bool consistent = copy.ClientName == "Client " + text &&
                                        copy.HostAddress == "host" + text && copy.VerificationMode == round &&
                                        copy.NoQsd == (round % 2 == 1) && copy.ServerPort == round &&
                                        copy.Route == "Route " + text && copy.RecordId == round;
                if (!consistent) {
                    ++failures;
                }
            }
        });
    }
    writer.join();
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(0u, failures.load());
    // Without a single read, the zero failures above would prove nothing.
    EXPECT_LT(0u, reads.load());

    // The threads are joined, so the tree is loaded without the lock. The file must hold the last
    // round, 200.
    auto tree = loaded(Path);
    EXPECT_EQ("Client " + std::to_string(Rounds), str(tree->Record.clientList().client(0).name()));
    EXPECT_EQ(Rounds, tree->Record.serverList().recordId());
}

} // namespace
