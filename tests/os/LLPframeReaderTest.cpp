// Tests of the LLP framing reader on its own, for messages whose buffer passes the heap's limit.
#include "LLPframeReader.h"

#include "COLbinaryBuffer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const uint32_t Heap = COLbinaryBuffer::LargestHeapBlock;

struct Results : LLPframeReader::Handler {
    void onFrame(const COLbinaryBuffer& message) override {
        Messages.emplace_back(reinterpret_cast<const char*>(message.start()), message.size());
    }
    void onIgnored(const char* text) override { Reports.emplace_back(text); }

    std::vector<std::string> Messages;
    std::vector<std::string> Reports;
};

/// Message bytes that never hold a header or trailer byte, and do not repeat within a page.
std::string message(uint32_t size) {
    std::string bytes(size, ' ');
    uint32_t state = size;
    for (uint32_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>('A' + (state >> 24) % 26);
    }
    return bytes;
}

std::string frame(const std::string& bytes) { return "\x0b" + bytes + "\x1c\x0d"; }

void feed(LLPframeReader& reader, const std::string& stream, size_t from, size_t to, Results& results) {
    reader.take(reinterpret_cast<const unsigned char*>(stream.data()) + from,
                static_cast<uint32_t>(to - from), results);
}

} // namespace

TEST(LLPframeReader, AMessagePastTheHeapLimitArrivesWholeHoweverItIsSplit) {
    const std::string large = message(2 * Heap + 777);
    const std::string stream = frame(large) + frame("after");
    // Split points in the stream: at each growth of the buffer around and past the heap's limit,
    // and between the two bytes of the large frame's trailer.
    const std::vector<std::vector<size_t>> splits = {
        {},
        {Heap, Heap + 1, Heap + 2},
        {Heap / 2 + 1, Heap + 1, 2 * Heap + 1},
        {large.size() + 2},
        {1, large.size() + 1, large.size() + 2, large.size() + 3},
    };
    for (const auto& points : splits) {
        SCOPED_TRACE(points.size());
        LLPframeReader reader(16u << 20);
        Results results;
        size_t from = 0;
        for (size_t point : points) {
            feed(reader, stream, from, point, results);
            from = point;
        }
        feed(reader, stream, from, stream.size(), results);
        ASSERT_EQ(2u, results.Messages.size());
        EXPECT_TRUE(results.Messages[0] == large);
        EXPECT_EQ("after", results.Messages[1]);
        EXPECT_TRUE(results.Reports.empty());
        EXPECT_EQ(LLPframeReader::StandardMessageSize, reader.capacity());
    }

    // One byte at a time.
    LLPframeReader reader(16u << 20);
    Results results;
    for (size_t at = 0; at < stream.size(); ++at) {
        feed(reader, stream, at, at + 1, results);
    }
    ASSERT_EQ(2u, results.Messages.size());
    EXPECT_TRUE(results.Messages[0] == large);
    EXPECT_EQ("after", results.Messages[1]);
}

TEST(LLPframeReader, ABufferPastTheHeapLimitIsGivenBackWhenItsMessageEnds) {
    const std::string large = message(3 * Heap);
    // How the large message ends: delivered, dropped for its size, or cut off by a reset (the
    // connection closed).
    const struct {
        const char* what;
        uint32_t limit;
        std::string rest;
        bool reset;
        size_t messages;
    } cases[] = {
        {"delivered", 16u << 20, "\x1c\x0d", false, 1},
        {"dropped for its size", 3 * Heap - 1, "\x1c\x0d", false, 0},
        {"reset", 16u << 20, "", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LLPframeReader reader(c.limit);
        Results results;
        const std::string stream = "\x0b" + large.substr(0, Heap + 1);
        feed(reader, stream, 0, stream.size(), results);
        EXPECT_EQ(2 * Heap, reader.capacity());
        const std::string rest = large.substr(Heap + 1) + c.rest;
        feed(reader, rest, 0, rest.size(), results);
        if (c.reset) {
            EXPECT_TRUE(reader.reset());
        }
        EXPECT_EQ(c.messages, results.Messages.size());
        EXPECT_FALSE(reader.holdsBuffer());
        EXPECT_EQ(LLPframeReader::StandardMessageSize, reader.capacity());
        // The next message starts a small buffer and arrives whole.
        const std::string next = frame("next");
        feed(reader, next, 0, next.size(), results);
        ASSERT_EQ(c.messages + 1, results.Messages.size());
        EXPECT_EQ("next", results.Messages.back());
        EXPECT_EQ(LLPframeReader::StandardMessageSize, reader.capacity());
    }
}
