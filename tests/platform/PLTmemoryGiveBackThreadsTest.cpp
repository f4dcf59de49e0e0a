// Tests of the heap's freed pages given back to the system on the platform layer's own thread.
#include "PLTmemory.h"
#include "PLTresidentMemory.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr size_t MiB = size_t(1) << 20;

// A sanitizer's allocator keeps its pages out of the C allocator's reach.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool SanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
const bool SanitizerAllocator = true;
#else
const bool SanitizerAllocator = false;
#endif
#else
const bool SanitizerAllocator = false;
#endif

/// Waits up to 10 s for the give-backs done to reach count.
bool givenBack(uint64_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (PLTfreedMemoryGiveBacks() < count) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// The interval between give-backs set for a test, the default one back at the end of the scope.
class TestGiveBackInterval {
public:
    explicit TestGiveBackInterval(uint32_t milliseconds) { PLTsetFreedMemoryGiveBackInterval(milliseconds); }
    ~TestGiveBackInterval() { PLTsetFreedMemoryGiveBackInterval(PLTfreedMemoryGiveBackMilliseconds); }
    TestGiveBackInterval(const TestGiveBackInterval&) = delete;
    TestGiveBackInterval& operator=(const TestGiveBackInterval&) = delete;
};

TEST(PLTfreedMemoryThreads, FreedHeapBlocksOfSeveralThreadsGoBack) {
    if (SanitizerAllocator || !PLTgiveBackLargeBlocks(MiB)) {
        GTEST_SKIP() << "a sanitizer's allocator keeps its own pages";
    }
    TestGiveBackInterval interval(0);
    // Unfinished frames of a flood: below the mmap threshold, so in the heaps of the threads that
    // read them. A small block still in use after each keeps the freed ones from merging into the
    // top of their heap, which the allocator would shrink by itself.
    constexpr size_t frame = 140 * 1024;
    constexpr int threads = 4;
    constexpr size_t framesPerThread = 200 * MiB / frame / threads;
    const size_t before = residentBytes();
    std::vector<std::vector<void*>> pins(threads);
    std::vector<std::thread> readers;
    for (int index = 0; index < threads; ++index) {
        readers.emplace_back([&pins, index] {
            std::vector<void*> frames;
            for (size_t count = 0; count < framesPerThread; ++count) {
                void* block = std::malloc(frame);
                std::memset(block, 0x5A, frame);
                frames.push_back(block);
                pins[index].push_back(std::malloc(64));
            }
            for (void* block : frames) {
                std::free(block);
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    ASSERT_GE(residentBytes(), before + 150 * MiB) << "the heaps gave the frames back by themselves";

    const uint64_t done = PLTfreedMemoryGiveBacks();
    EXPECT_TRUE(PLTgiveBackFreedMemorySoon());
    ASSERT_TRUE(givenBack(done + 1));
    EXPECT_LT(residentBytes(), before + 20 * MiB);
    for (std::vector<void*>& own : pins) {
        for (void* pin : own) {
            std::free(pin);
        }
    }
}

TEST(PLTfreedMemoryThreads, ACallWithinTheIntervalIsDoneOnceItIsOver) {
    const auto interval = std::chrono::milliseconds(1000);
    TestGiveBackInterval shortened(interval.count());
    // Clear of any give-back before.
    std::this_thread::sleep_for(interval);
    const uint64_t done = PLTfreedMemoryGiveBacks();
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     start);
    };
    EXPECT_TRUE(PLTgiveBackFreedMemorySoon());
    ASSERT_TRUE(givenBack(done + 1));
    // Without waiting for the interval: none was done during the last one.
    EXPECT_LT(elapsed().count(), interval.count());
    EXPECT_TRUE(PLTgiveBackFreedMemorySoon());
    if (elapsed() < interval) {
        // Checked only while the interval lasts, however slow the machine.
        std::this_thread::sleep_for(interval / 4);
        if (elapsed() < interval) {
            EXPECT_EQ(done + 1, PLTfreedMemoryGiveBacks());
        }
    }
    ASSERT_TRUE(givenBack(done + 2));
    EXPECT_GE(elapsed().count(), interval.count());
    // Both calls are honoured, and nothing more without a call.
    std::this_thread::sleep_for(interval + interval / 2);
    EXPECT_EQ(done + 2, PLTfreedMemoryGiveBacks());
}

} // namespace
