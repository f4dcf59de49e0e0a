// Tests of the platform layer's host look-ups.
#include "PLThost.h"

#include "PLTerror.h"
#include "PLTreportThread.h"
#include "PLTsocket.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Blocking look-ups answer in place, through an out parameter and PLTlastError, while asynchronous
// ones return a task number and answer later. Each test that expects such an answer makes a
// PLTreportThread first, passes its window to the look-up and waits until exactly one report for
// that task has come in. Word2 of the report carries both the error and a length, and the buffer
// is read only after that report. The other cases cover a short buffer, a cancelled request and an
// unknown window, which gets task number 0 at once.
TEST(PLThost, BlockingLookUps) {
    uint32_t address = 0;
    ASSERT_TRUE(PLTgetHostByName("localhost", &address));
    EXPECT_EQ(htonl(0x7F000001), address);
    EXPECT_FALSE(PLTgetHostByName("no such host", &address));
    // Unknown, or no name server to ask.
    EXPECT_TRUE(PLTlastError() == PLT_WSAHOST_NOT_FOUND || PLTlastError() == PLT_WSATRY_AGAIN)
        << PLTlastError();

    std::string name;
    ASSERT_TRUE(PLTgetHostByAddress(htonl(0x7F000001), &name));
    EXPECT_EQ("localhost", name);

    char local[128];
    ASSERT_TRUE(PLTgetHostName(local, sizeof local));
    EXPECT_NE(0u, std::strlen(local));
    // One byte has room for the terminating NUL alone, and the name was just seen not to be empty.
    char tooShort[1];
    EXPECT_FALSE(PLTgetHostName(tooShort, sizeof tooShort));
}

TEST(PLThostThreads, ALookUpWritesAHostEntryIntoTheBufferAndReportsItsLength) {
    PLTreportThread reports;
    // The answer is read in place as a PLThostEntry, so a plain char array needs that type's
    // alignment.
    alignas(alignof(PLThostEntry)) char buffer[1024];
    const uint32_t task = PLTasyncGetHostByName(reports.window(), PLTreportThread::ReportMessage, "localhost",
                                                buffer, sizeof buffer);
    ASSERT_NE(0u, task);
    ASSERT_TRUE(reports.waitUntil([&] { return reports.reportsOf(task).size() == 1; }));
    const uint32_t word2 = reports.reportsOf(task)[0].Word2;
    ASSERT_EQ(0u, PLTselectError(word2));
    // The low 16 bits of Word2 are the bytes used in the buffer, which is why they are read only
    // once the error part is known to be 0.
    const uint32_t length = word2 & 0xFFFF;
    EXPECT_LE(sizeof(PLThostEntry), length);
    EXPECT_GE(sizeof buffer, length);

    const auto* entry = reinterpret_cast<const PLThostEntry*>(buffer);
    EXPECT_EQ(PLT_AF_INET, entry->AddressType);
    EXPECT_EQ(4, entry->Length);
    EXPECT_STREQ("localhost", entry->Name);
    EXPECT_EQ(nullptr, entry->Aliases[0]);
    ASSERT_NE(nullptr, entry->Addresses[0]);
    uint32_t first;
    // Copied rather than read through a cast, as the four address bytes need not be aligned for a
    // uint32_t.
    std::memcpy(&first, entry->Addresses[0], 4);
    EXPECT_EQ(htonl(0x7F000001), first);
    size_t count = 0;
    while (entry->Addresses[count]) {
        // Everything the entry points to lies within the length reported.
        EXPECT_LE(entry->Addresses[count] + 4, buffer + length);
        ++count;
    }
    EXPECT_LE(entry->Name + std::strlen(entry->Name) + 1, buffer + length);
    // Reported once: a cancel comes too late.
    EXPECT_EQ(-1, PLTcancelAsyncRequest(task));
}

TEST(PLThostThreads, ABufferTooSmallGetsNoBufferSpaceAndTheLengthNeeded) {
    PLTreportThread reports;
    char buffer[16];
    const uint32_t task = PLTasyncGetHostByName(reports.window(), PLTreportThread::ReportMessage, "localhost",
                                                buffer, sizeof buffer);
    ASSERT_NE(0u, task);
    ASSERT_TRUE(reports.waitUntil([&] { return reports.reportsOf(task).size() == 1; }));
    const uint32_t word2 = reports.reportsOf(task)[0].Word2;
    EXPECT_EQ(uint32_t(PLT_WSAENOBUFS), PLTselectError(word2));
    // With this error the low 16 bits give the size needed instead of the size written, so they
    // must exceed the 16 bytes offered.
    EXPECT_LT(sizeof buffer, word2 & 0xFFFF);
}

TEST(PLThostThreads, ACancelledLookUpNeverTouchesItsBuffer) {
    PLTreportThread reports;
    // A fill of 0xAA makes a stray write show up in the comparison at the end.
    std::vector<char> buffer(1024, '\xAA');
    const uint32_t task = PLTasyncGetHostByName(reports.window(), PLTreportThread::ReportMessage, "localhost",
                                                buffer.data(), buffer.size());
    ASSERT_NE(0u, task);
    if (PLTcancelAsyncRequest(task) != 0) {
        GTEST_SKIP() << "the look-up ended before it could be cancelled";
    }
    // A later look-up has its answer; the cancelled one neither wrote nor reported.
    alignas(alignof(PLThostEntry)) char other[1024];
    const uint32_t next = PLTasyncGetHostByName(reports.window(), PLTreportThread::ReportMessage, "localhost",
                                                other, sizeof other);
    ASSERT_TRUE(reports.waitUntil([&] { return reports.reportsOf(next).size() == 1; }));
    EXPECT_EQ(std::vector<char>(1024, '\xAA'), buffer);
    EXPECT_TRUE(reports.reportsOf(task).empty());
}

TEST(PLThostThreads, ALookUpForAWindowThatDoesNotExistIsRefused) {
    char buffer[64];
    EXPECT_EQ(0u, PLTasyncGetHostByName(0xFFFFFF00, 1, "localhost", buffer, sizeof buffer));
    EXPECT_EQ(uint32_t(PLT_ERROR_INVALID_WINDOW_HANDLE), PLTlastError());
}

} // namespace
