// AckEngineThreadsTest.cpp - one engine answering several threads at once.
#include "AckEngineNoQsd.h"
#include "AckEngineTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

// Eight threads call one engine object with no lock around the calls, and each checks the replies
// against text it built itself. State kept in the engine between calls could hand one thread
// another's reply.
TEST(AckEngineThreads, EachCallGetsTheReplyToItsOwnMessage) {
    BoundEngine<AckEngineNoQsd> engine;
    // The vector gets its final size before a thread starts, so each thread writes only its own
    // element and needs no lock.
    std::vector<std::string> failures(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&engine, &failures, t] {
            const std::string id = "ID" + std::to_string(t);
            // Messages of different lengths, so a shared buffer would show.
            const std::string app(static_cast<size_t>(t) * 37, 'a' + static_cast<char>(t));
            // Thread 0 sends an empty application name, thread 7 one of 259 letters 'h'.
            const COLstring message(
                ("MSH|^~\\&|" + app + "|SF|RA|RF|TS||ADT^A01|" + id + "|P|2.4\r").c_str());
            // The reply swaps sender and receiver, and puts an A before the id in MSH but not in
            // MSA.
            const std::string ack =
                "MSH|^~\\&|RA|RF|" + app + "|SF|TS||ACK|A" + id + "|P|2.4||\rMSA|AA|" + id + "|\r";
            const std::string nack =
                "MSH|^~\\&|RA|RF|" + app + "|SF|TS||NACK|A" + id + "|P|2.4||\rMSA|AE|" + id + "|\r";
            for (int i = 0; i < 300; ++i) {
                if (ack != engine.Object.generateAck(message).c_str() ||
                    nack != engine.Object.generateNack(message).c_str()) {
                    failures[t] = "thread " + std::to_string(t) + " got another reply";
                    return;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Reading the slots is sound only after the joins above.
    for (const std::string& failure : failures) {
        EXPECT_EQ("", failure);
    }
}
