// AckEngineQsdThreadsTest.cpp - threads sharing one engine over the HL7 engine library.
#include "AckEngineQsdTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Has eight threads ask one engine for 50 replies each, ACK and NACK in turn, and checks that
// MSA-2 carries the id of the caller's own message. Thread 3's request 7, for example, must
// contain MSA|AE|T3N7.
TEST(AckEngineQsdThreads, EachThreadGetsTheReplyToItsOwnMessage) {
    QsdEngine engine;
    engine->setGenerationQsdFileName("autoack.qsd");
    // One slot per thread, sized before the threads start, so they write without a lock. The slots
    // are read after join(), and each keeps its thread's last failure.
    std::vector<std::string> failures(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&engine, &failures, t] {
            for (int i = 0; i < 50; ++i) {
                const std::string id = "T" + std::to_string(t) + "N" + std::to_string(i);
                const std::string message = "MSH|^~\\&|SA|SF|RA|RF|TS||ADT^A01|" + id + "|P|2.4\r";
                const COLstring reply =
                    (i % 2 ? engine->generateNack(message.c_str()) : engine->generateAck(message.c_str()));
                const std::string text = reply.c_str() ? reply.c_str() : "";
                if (text.find("\rMSA|" + std::string(i % 2 ? "AE" : "AA") + "|" + id + "\r") ==
                    std::string::npos) {
                    failures[t] = text;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::string& failure : failures) {
        EXPECT_EQ(failure, "");
    }
}

} // namespace
