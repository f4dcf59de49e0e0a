// Tests of how the LLP client matches answers to messages: an answer that names an earlier
// message of the connection in MSA-2 is dropped and reported, any other answers the message in
// flight.
#include "LLPtestClient.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <thread>

namespace {

class LLPclientMatchingThreads : public LLPclientFixture {};

std::string message(const std::string& id, char separator = '|') {
    std::string text = "MSH|^~\\&|KOVA|SITE|PEER|SITE|20260101120000||ADT^A01|" + id + "|P|2.3\rPID|1\r";
    for (char& byte : text) {
        byte = byte == '|' ? separator : byte;
    }
    return text;
}

std::string answer(const std::string& code, const std::string& id, char separator = '|') {
    std::string text = "MSH|^~\\&|PEER|SITE|KOVA|SITE|20260101120001||ACK|A1|P|2.3\rMSA|" + code + "|";
    for (char& byte : text) {
        byte = byte == '|' ? separator : byte;
    }
    return text + id + "\r";
}

std::string dropped(const std::string& named, const std::string& waiting) {
    return "An acknowledgement for message " + named + " was dropped because message " + waiting +
           " is waiting for its acknowledgement.";
}

/// The peer's own reading of MSH-10.
std::string controlId(const std::string& text) {
    size_t position = 0;
    for (int field = 0; field < 9; ++field) {
        position = text.find('|', position) + 1;
    }
    return text.substr(position, text.find('|', position) - position);
}

TEST_F(LLPclientMatchingThreads, ASlowFirstAnswerLeavesEveryMessageItsOwnAnswer) {
    // The first answer comes after the time-out, so the first message goes twice and is answered
    // twice; the second answer must not be taken for the next message, nor anything after it.
    start(300, 3);
    std::thread peer([&] {
        for (int frame = 0;; ++frame) {
            const std::string received = readFrame(Peer);
            if (received == "<none>") {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(frame == 0 ? 400 : 50));
            const std::string id = controlId(received);
            writePlain(Peer, llpFrame(answer(id == "MSG3" ? "AE" : "AA", id)));
        }
    });
    Strings expected;
    for (int k = 1; k <= 5; ++k) {
        const std::string id = "MSG" + std::to_string(k);
        const Outcome outcome = send(*Client, message(id));
        EXPECT_FALSE(outcome.failed) << outcome.text;
        // The refusal of message 3 stays message 3's.
        EXPECT_EQ(answer(k == 3 ? "AE" : "AA", id), outcome.acknowledgement) << id;
        expected.push_back(message(id) + "=" + answer(k == 3 ? "AE" : "AA", id));
    }
    Client->disconnect();
    peer.join();
    EXPECT_EQ(expected, Client->acknowledged());
    EXPECT_EQ((std::vector<unsigned>{1}), Client->retries());
    EXPECT_EQ((Strings{dropped("MSG1", "MSG2")}), Client->ignored());
}

TEST_F(LLPclientMatchingThreads, AnAnswerIsTakenByWhatItsMSA2Names) {
    start(10000, 0);
    struct Row {
        std::string Sent;
        Strings Answers; ///< what the peer writes, in order; the last one is taken
        Strings Reports;
    };
    const Row rows[] = {
        {message("MSG1"), {answer("AA", "MSG1")}, {}},
        // A stray answer for an earlier message is dropped and the wait goes on.
        {message("MSG2"), {answer("AA", "MSG1"), answer("AA", "MSG2")}, {dropped("MSG1", "MSG2")}},
        // An id that names no message of ours, as in the system's own fixed answer.
        {message("MSG3"), {"MSA|AE|XXX|"}, {}},
        // An answer without MSA answers what is in flight.
        {message("MSG4"), {"ACK"}, {}},
        // A message without a control id takes any answer, even one naming an earlier message.
        {"MSH|^~\\&|KOVA|SITE|PEER|SITE|2026||ADT^A01||P|2.3\r", {answer("AA", "MSG2")}, {}},
        // The waiting message's own id answers it, although an earlier message had it too.
        {message("MSG1"), {answer("AA", "MSG1")}, {}},
        // Another field separator, in the message and in the answers.
        {message("H7", '#'), {answer("AA", "MSG2", '#'), answer("AA", "H7", '#')}, {dropped("MSG2", "H7")}},
    };
    size_t reports = 0;
    for (const Row& row : rows) {
        std::thread peer([&] {
            readFrame(Peer);
            std::string bytes;
            for (const std::string& text : row.Answers) {
                bytes += llpFrame(text);
            }
            writePlain(Peer, bytes);
        });
        const Outcome outcome = send(*Client, row.Sent);
        peer.join();
        EXPECT_FALSE(outcome.failed) << outcome.text;
        EXPECT_EQ(row.Answers.back(), outcome.acknowledgement) << row.Sent;
        const Strings ignored = Client->ignored();
        EXPECT_EQ(row.Reports, Strings(ignored.begin() + reports, ignored.end())) << row.Sent;
        reports = ignored.size();
    }
}

TEST_F(LLPclientMatchingThreads, AnswersSplitOverManyReadsAreMatchedWhole) {
    start(10000, 0);
    const int on = 1;
    setsockopt(Peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::thread first([&] { writePlain(Peer, llpFrame(answer("AA", (readFrame(Peer), "MSG1")))); });
    EXPECT_FALSE(send(*Client, message("MSG1")).failed);
    first.join();
    std::thread peer([&] {
        readFrame(Peer);
        const std::string bytes = llpFrame(answer("AA", "MSG1")) + llpFrame(answer("AA", "MSG2"));
        for (char byte : bytes) {
            writePlain(Peer, std::string(1, byte));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    const Outcome outcome = send(*Client, message("MSG2"));
    peer.join();
    EXPECT_FALSE(outcome.failed) << outcome.text;
    EXPECT_EQ(answer("AA", "MSG2"), outcome.acknowledgement);
    EXPECT_EQ((Strings{dropped("MSG1", "MSG2")}), Client->ignored());
}

TEST_F(LLPclientMatchingThreads, ReportsShowLongAndOddIdsEscapedAndCapped) {
    start(10000, 0);
    const std::string longId(100, 'L');
    std::thread first([&] { writePlain(Peer, llpFrame(answer("AA", controlId(readFrame(Peer))))); });
    EXPECT_FALSE(send(*Client, message(longId)).failed);
    first.join();
    std::thread peer([&] {
        readFrame(Peer);
        writePlain(Peer, llpFrame(answer("AA", longId)) + llpFrame(answer("AA", "T\tX")));
    });
    EXPECT_FALSE(send(*Client, message("T\tX")).failed);
    peer.join();
    EXPECT_EQ((Strings{dropped(std::string(64, 'L') + "... (100 bytes in all)", "T\\tX")}),
              Client->ignored());
}

} // namespace
