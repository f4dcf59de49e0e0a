// Tests of the FIFO: requests in place and through the spare blocks, the wrap states, growth,
// clearing, the request checks, and a producer and a consumer on two threads.
#include "COLfifoBuffer.h"
#include "COLerror.h"
#include "COLfifoBufferRead.h"
#include "COLfifoBufferWrite.h"

#include "COLtestSupport.h"
#include <algorithm>
#include <atomic>
#include <cstring>

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>

namespace {

// The byte at position i of every stream these tests send.
unsigned char byteAt(uint64_t i) { return static_cast<unsigned char>((i * 131) ^ (i >> 8)); }

// Writes count bytes of the stream from position; commits amount of them (all by default).
void put(COLfifoBuffer& fifo, uint64_t& position, uint32_t count, uint32_t amount = UINT32_MAX) {
    COLfifoBufferWrite request(fifo, count);
    ASSERT_EQ(count, request.size());
    for (uint32_t i = 0; i < count; ++i) {
        request.data()[i] = byteAt(position + i);
    }
    amount = std::min(amount, count);
    request.setAmountWritten(amount);
    position += amount;
}

// Asks for count bytes, checks the granted ones against the stream, and consumes amount of them.
// Returns the number granted.
uint32_t take(COLfifoBuffer& fifo, uint64_t& position, uint32_t count, uint32_t amount = UINT32_MAX) {
    COLfifoBufferRead request(fifo, count);
    for (uint32_t i = 0; i < request.size(); ++i) {
        if (request.data()[i] != byteAt(position + i)) {
            ADD_FAILURE() << "wrong byte at stream position " << position + i;
            break;
        }
    }
    amount = std::min(amount, request.size());
    request.setAmountRead(amount);
    position += amount;
    return request.size();
}

// A 4096-byte FIFO with 1,000 bytes queued at offset 3,000 and the write pointer at 4,000.
struct COLfifoBufferNearTheEnd : ::testing::Test {
    COLfifoBuffer fifo{4096};
    uint64_t written = 0;
    uint64_t read = 0;
    void SetUp() override {
        put(fifo, written, 4000);
        take(fifo, read, 3000);
        ASSERT_EQ(1000u, fifo.size());
        ASSERT_FALSE(fifo.isWrapped());
    }
};

} // namespace

TEST(COLfifoBuffer, NewAndEmpty) {
    COLfifoBuffer fifo;
    EXPECT_EQ(4096u, fifo.capacity());
    EXPECT_EQ(0u, fifo.size());
    COLfifoBufferRead request(fifo, 100);
    EXPECT_EQ(0u, request.size());

    expectPrecondition("InitialSize > 0", [] { COLfifoBuffer none(0); });
}

TEST(COLfifoBuffer, FillingExactlyThenOneMoreByteGrows) {
    COLfifoBuffer fifo(4096);
    uint64_t written = 0, read = 0;
    put(fifo, written, 4096);
    EXPECT_EQ(4096u, fifo.capacity());
    EXPECT_EQ(4096u, fifo.size());
    EXPECT_FALSE(fifo.isWrapped()) << "a write that ends at the block end does not wrap";
    put(fifo, written, 1);
    EXPECT_EQ(8192u, fifo.capacity());
    EXPECT_EQ(4097u, take(fifo, read, 10000));
    EXPECT_EQ(0u, fifo.size());
}

TEST(COLfifoBuffer, GrowthDoublesUntilTheRequestFits) {
    COLfifoBuffer fifo(4096);
    uint64_t written = 0, read = 0;
    put(fifo, written, 5000);
    EXPECT_EQ(16384u, fifo.capacity());
    EXPECT_EQ(5000u, take(fifo, read, 5000));
}

TEST_F(COLfifoBufferNearTheEnd, WriteAcrossTheEndWrapsWhenCommitted) {
    put(fifo, written, 2000);
    EXPECT_EQ(4096u, fifo.capacity()) << "3,096 bytes were free";
    EXPECT_TRUE(fifo.isWrapped());
    EXPECT_EQ(3000u, fifo.size());
    EXPECT_EQ(3000u, take(fifo, read, 3000));
    EXPECT_FALSE(fifo.isWrapped());
    EXPECT_EQ(read, written);
}

TEST_F(COLfifoBufferNearTheEnd, ShortCommitThatFitsBeforeTheEndDoesNotWrap) {
    put(fifo, written, 2000, 50);
    EXPECT_FALSE(fifo.isWrapped());
    EXPECT_EQ(1050u, fifo.size());
    EXPECT_EQ(1050u, take(fifo, read, 5000));
}

TEST_F(COLfifoBufferNearTheEnd, ReadsInTheWrapState) {
    put(fifo, written, 2000); // wrap: 1,096 bytes before the block end, 1,904 after the start
    ASSERT_TRUE(fifo.isWrapped());

    // Within the room before the end: in place, and the state stays.
    EXPECT_EQ(96u, take(fifo, read, 96));
    EXPECT_TRUE(fifo.isWrapped());

    // Larger than the room: one contiguous copy; consuming less than the room keeps the wrap.
    EXPECT_EQ(1500u, take(fifo, read, 1500, 10));
    EXPECT_TRUE(fifo.isWrapped());
    EXPECT_EQ(2894u, fifo.size());

    // Consuming past the end leaves the wrap state.
    EXPECT_EQ(1500u, take(fifo, read, 1500));
    EXPECT_FALSE(fifo.isWrapped());
    EXPECT_EQ(1394u, take(fifo, read, 5000));
    EXPECT_EQ(read, written);
}

TEST_F(COLfifoBufferNearTheEnd, ReadThatEndsAtTheBlockEndKeepsTheWrap) {
    put(fifo, written, 2000);
    EXPECT_EQ(1096u, take(fifo, read, 1096));
    EXPECT_TRUE(fifo.isWrapped()) << "the read pointer stays at the block end";
    EXPECT_EQ(1904u, fifo.size());
    // No room before the end: the next read goes through the spare and leaves the wrap state.
    EXPECT_EQ(100u, take(fifo, read, 100));
    EXPECT_FALSE(fifo.isWrapped());
    EXPECT_EQ(1804u, take(fifo, read, 5000));
}

TEST_F(COLfifoBufferNearTheEnd, WriteInTheWrapStateAndGrowthUnwraps) {
    put(fifo, written, 2000);
    put(fifo, written, 1000); // into the free piece between the pointers
    EXPECT_TRUE(fifo.isWrapped());
    EXPECT_EQ(4000u, fifo.size());
    put(fifo, written, 500); // 96 bytes free: grows, and the bytes are now in one piece
    EXPECT_EQ(8192u, fifo.capacity());
    EXPECT_FALSE(fifo.isWrapped());
    EXPECT_EQ(4500u, take(fifo, read, 10000));
    EXPECT_EQ(read, written);
}

TEST_F(COLfifoBufferNearTheEnd, UnconsumedBytesStayQueued) {
    put(fifo, written, 2000);
    {
        COLfifoBufferRead request(fifo, 3000);
        EXPECT_EQ(3000u, request.size());
    }
    EXPECT_EQ(3000u, fifo.size());
    { COLfifoBufferWrite request(fifo, 50); }
    EXPECT_EQ(3000u, fifo.size()) << "an unfilled write queues nothing";
    EXPECT_EQ(3000u, take(fifo, read, 3000));
}

TEST(COLfifoBuffer, GrowthWhileAReadRequestIsOpen) {
    for (bool wrapped : {false, true}) {
        COLfifoBuffer fifo(64);
        uint64_t written = 0, read = 0;
        put(fifo, written, 60);
        take(fifo, read, 50);
        if (wrapped) {
            put(fifo, written, 40); // 4 bytes before the end, 36 after the start
            ASSERT_TRUE(fifo.isWrapped());
        }
        {
            COLfifoBufferRead request(fifo, 30);
            const uint32_t granted = request.size();
            EXPECT_EQ(wrapped ? 30u : 10u, granted);
            put(fifo, written, 150); // grows and moves the queued bytes
            EXPECT_EQ(256u, fifo.capacity());
            // The bytes the open request was given are still there and unchanged.
            for (uint32_t i = 0; i < granted; ++i) {
                ASSERT_EQ(byteAt(read + i), request.data()[i]) << i;
            }
            request.setAmountRead(granted - 3);
            read += granted - 3;
        }
        EXPECT_FALSE(fifo.isWrapped());
        const uint64_t queued = written - read;
        EXPECT_EQ(queued, take(fifo, read, 1000));
        EXPECT_EQ(read, written);
    }
}

TEST(COLfifoBuffer, OneRequestOfEachKindAtATime) {
    COLfifoBuffer fifo(16);
    uint64_t written = 0;
    put(fifo, written, 8);
    {
        COLfifoBufferWrite first(fifo, 4);
        expectPrecondition("pMember->WriteRequestInProgress == false",
                           [&] { COLfifoBufferWrite second(fifo, 4); });
        expectPrecondition("pMember->WriteRequestInProgress == false", [&] { fifo.clear(); });
        // A reader may work beside the writer.
        COLfifoBufferRead reader(fifo, 4);
        EXPECT_EQ(4u, reader.size());
        expectPrecondition("pMember->ReadRequestInProgress == false",
                           [&] { COLfifoBufferRead second(fifo, 4); });
        expectPrecondition("pMember->ReadRequestInProgress == false", [&] { fifo.clear(); });
        first.setAmountWritten(4);
    }
    EXPECT_EQ(12u, fifo.size());
}

TEST(COLfifoBuffer, AmountsAboveTheRequestAreRefused) {
    COLfifoBuffer fifo(16);
    const uint64_t written = 3;
    uint64_t read = 0;
    {
        COLfifoBufferWrite request(fifo, 4);
        for (uint32_t i = 0; i < 4; ++i) {
            request.data()[i] = byteAt(i);
        }
        request.setAmountWritten(3);
        expectPrecondition("AmountWritten <= Size", [&] { request.setAmountWritten(5); });
    }
    EXPECT_EQ(3u, fifo.size()) << "the amount recorded before stays";
    {
        COLfifoBufferRead request(fifo, 2);
        expectPrecondition("AmountRead <= Size", [&] { request.setAmountRead(3); });
    }
    EXPECT_EQ(3u, take(fifo, read, 10));
    EXPECT_EQ(read, written);
}

TEST(COLfifoBuffer, ClearKeepsTheCapacity) {
    COLfifoBuffer fifo(64);
    uint64_t written = 0, read = 0;
    put(fifo, written, 60);
    take(fifo, read, 50);
    put(fifo, written, 40);
    ASSERT_TRUE(fifo.isWrapped());
    put(fifo, written, 100);
    ASSERT_EQ(256u, fifo.capacity());
    fifo.clear();
    EXPECT_EQ(0u, fifo.size());
    EXPECT_EQ(256u, fifo.capacity());
    EXPECT_FALSE(fifo.isWrapped());
    read = written;
    put(fifo, written, 256);
    EXPECT_EQ(256u, fifo.capacity());
    EXPECT_EQ(256u, take(fifo, read, 1000));
}

// One producer and one consumer on two threads, with random request sizes and amounts: every
// byte arrives once and in order. The producer holds back while the queue is half full, so that
// most requests wrap rather than grow; now and then it asks for more than is free, so the queue
// also grows while the consumer has a read request open. Each round starts with a small queue.
TEST(COLfifoBufferThreads, ProducerAndConsumerKeepTheByteOrder) {
    const uint64_t total = 150000;
    for (unsigned round = 0; round < 20; ++round) {
        COLfifoBuffer fifo(64);
        std::atomic<bool> failed{false};

        std::thread producer([&] {
            std::mt19937 random(round);
            uint64_t position = 0;
            while (position < total && !failed) {
                const bool large = random() % 100 == 0;
                if (!large && fifo.size() > fifo.capacity() / 2) {
                    std::this_thread::yield();
                    continue;
                }
                uint32_t count = 1 + random() % (large ? 5000 : 300);
                count = static_cast<uint32_t>(std::min<uint64_t>(count, total - position));
                COLfifoBufferWrite request(fifo, count);
                const uint32_t amount =
                    random() % 4 == 0 ? static_cast<uint32_t>(random() % (count + 1)) : count;
                for (uint32_t i = 0; i < amount; ++i) {
                    request.data()[i] = byteAt(position + i);
                }
                request.setAmountWritten(amount);
                position += amount;
            }
        });

        std::mt19937 random(1000 + round);
        uint64_t position = 0;
        while (position < total && !failed) {
            COLfifoBufferRead request(fifo, 1 + random() % 400);
            if (request.size() == 0) {
                std::this_thread::yield();
                continue;
            }
            for (uint32_t i = 0; i < request.size(); ++i) {
                if (request.data()[i] != byteAt(position + i)) {
                    ADD_FAILURE() << "round " << round << ": wrong byte at stream position " << position + i;
                    failed = true;
                    break;
                }
            }
            const uint32_t amount =
                random() % 4 == 0 ? static_cast<uint32_t>(random() % (request.size() + 1)) : request.size();
            request.setAmountRead(amount);
            position += amount;
        }
        producer.join();
        ASSERT_FALSE(failed);
        EXPECT_EQ(total, position);
        EXPECT_EQ(0u, fifo.size());
    }
}
