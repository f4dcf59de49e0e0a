// TREvariantThreadsTest.cpp - the shared type objects used from several threads at once.
#include "TREvariant.h"
#include "TREvariantType.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Run on its own (the threads label), this is the process's first use of the type objects, so the
// threads race to create them.
TEST(TREvariantThreads, FirstUseFromManyThreadsSharesOneObjectPerType) {
    constexpr int CountOfThread = 8;
    std::atomic<bool> go{false};
    std::vector<const TREvariantType*> seen(CountOfThread * 13);
    std::vector<std::thread> threads;
    for (int t = 0; t < CountOfThread; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int32_t type = 12; type >= 0; --type) {
                TREvariant variant;
                variant.verifyType(static_cast<TREvariantTypeEnum::EBaseType>(type));
                TREvariant copy(variant);
                seen[t * 13 + type] = &TREvariantType::get(copy.baseType());
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 1; t < CountOfThread; ++t) {
        for (int type = 0; type < 13; ++type) {
            EXPECT_EQ(seen[type], seen[t * 13 + type]);
        }
    }
}
