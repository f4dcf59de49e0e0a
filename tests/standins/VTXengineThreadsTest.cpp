// Eight threads parsing and generating at once, on one shared engine and on engines of their
// own, while the shared engine's definition is loaded again and again.
#include "VTXtestLibrary.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

const int Threads = 8;
const int Rounds = 200;

// A message of its own for each thread and round, with three OBX.
std::string messageFor(int thread, int round) {
    const std::string id = "T" + std::to_string(thread) + "R" + std::to_string(round);
    return "MSH|^~\\&|S" + id + "|SF|RA|RF|20080122164225||ORU^R01|" + id + "|P|2.4\r" + "OBX|1|NM|GLU||" +
           std::to_string(thread) + "\rOBX|2|NM|NA||" + std::to_string(round) + "\rOBX|3|NM|K||4.1\r";
}

// Parses and answers the thread's messages on the engine; counts what came out wrong.
void work(VTXhandle engine, VTXhandle answering, int thread, std::atomic<int>& faults) {
    VTXhandle table = 0;
    if (vtx().VTXtableCreate(&table) != VTX_OK || vtx().VTXtableAddRef(table) != VTX_OK) {
        ++faults;
        return;
    }
    for (int round = 0; round < Rounds; ++round) {
        const std::string message = messageFor(thread, round);
        const char* ack = nullptr;
        uint32_t index = 99;
        if (vtx().VTXengineGenerateAckFromMessage(answering, message.c_str(), &ack) != VTX_OK ||
            vtx().VTXengineParseMessageA(engine, message.c_str(), &index, table) != VTX_OK) {
            ++faults;
            continue;
        }
        double first = -1, second = -1;
        const VTXhandle observations = VTXsubTable(table, 0, 0);
        vtx().VTXtableGetDouble(observations, 1, 0, &first);
        vtx().VTXtableGetDouble(observations, 1, 1, &second);
        const std::string id = "T" + std::to_string(thread) + "R" + std::to_string(round);
        // The text is read after other threads' calls on the same engine.
        if (index != 1 || VTXtext(table, 0, 0) != id || first != thread || second != round ||
            std::string(ack).find("|S" + id + "|") == std::string::npos ||
            std::string(ack).find("MSA|AA|" + id + "\r") == std::string::npos) {
            ++faults;
        }
    }
    if (vtx().VTXtableRelease(table) != VTX_OK) {
        ++faults;
    }
}

} // namespace

TEST(VTXengineThreads, EightThreadsShareOneEngineWhileItIsReloaded) {
    VTXtestEngine parser(VTXtestLibrary::fixture("parse.qsd"));
    VTXtestEngine answering(VTXtestLibrary::beside("autoack.qsd"));
    std::atomic<int> faults{0};
    std::atomic<bool> done{false};
    std::thread reloader([&] {
        while (!done) {
            if (parser.load(VTXtestLibrary::fixture("parse.qsd")) != VTX_OK ||
                answering.load(VTXtestLibrary::beside("autoack.qsd")) != VTX_OK) {
                ++faults;
            }
        }
    });
    std::vector<std::thread> workers;
    for (int thread = 0; thread < Threads; ++thread) {
        workers.emplace_back(work, parser.Handle, answering.Handle, thread, std::ref(faults));
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    done = true;
    reloader.join();
    EXPECT_EQ(0, faults);
}

TEST(VTXengineThreads, EightThreadsEachWithEnginesOfTheirOwn) {
    std::atomic<int> faults{0};
    std::vector<std::thread> workers;
    for (int thread = 0; thread < Threads; ++thread) {
        workers.emplace_back([thread, &faults] {
            VTXtestEngine parser(VTXtestLibrary::fixture("parse.qsd"));
            VTXtestEngine answering(VTXtestLibrary::beside("autoack.qsd"));
            work(parser.Handle, answering.Handle, thread, faults);
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(0, faults);
}
