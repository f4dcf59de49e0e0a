// Tests of the event log's file under the platform root (its syslog entries are not read back).
#include "PLTeventLog.h"
#include "PLTerror.h"
#include "TestPlatformRoot.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

// Registers event sources, reports through them and compares eventlog.txt under a TestPlatformRoot
// with the exact text expected. A report becomes one line of four tab-separated fields: source
// name, type, event number, and the strings joined by newlines. Tabs, line ends and backslashes in
// the strings are escaped, so a line end in the file always closes a report. A source takes
// reports only between its registration and its deregistration.
TEST(PLTeventLog, EachReportIsOneEscapedLine) {
    TestPlatformRoot root;
    const PLTeventSource source = PLTregisterEventSource(nullptr, "KOVA");
    ASSERT_NE(0u, source);
    const char* error[] = {"Error Code: 0x80000100\r\nDescription: C:\\path\there"};
    EXPECT_TRUE(PLTreportEvent(source, PLT_EVENTLOG_ERROR_TYPE, 0, 100, 1, error));
    const char* two[] = {"first", "second"};
    EXPECT_TRUE(PLTreportEvent(source, PLT_EVENTLOG_WARNING_TYPE, 0, 7, 2, two));
    EXPECT_TRUE(PLTreportEvent(source, PLT_EVENTLOG_INFORMATION_TYPE, 0, 1, 0, nullptr));
    EXPECT_EQ("KOVA\t1\t100\tError Code: 0x80000100\\r\\nDescription: C:\\\\path\\there\n"
              "KOVA\t2\t7\tfirst\\nsecond\n"
              "KOVA\t4\t1\t\n",
              root.read("eventlog.txt"));
    EXPECT_TRUE(PLTderegisterEventSource(source));
    EXPECT_FALSE(PLTreportEvent(source, PLT_EVENTLOG_ERROR_TYPE, 0, 100, 1, error));
    EXPECT_FALSE(PLTderegisterEventSource(source));
}

TEST(PLTeventLog, OnlyTheLocalComputerHasALog) {
    EXPECT_EQ(0u, PLTregisterEventSource("otherhost", "KOVA"));
    // Another computer's name is refused with EINVAL. An empty source name is refused too, while a
    // null or empty computer name means the local one.
    EXPECT_EQ(PLT_ERRNO_BASE | EINVAL, PLTlastError());
    EXPECT_EQ(0u, PLTregisterEventSource(nullptr, ""));
    const PLTeventSource local = PLTregisterEventSource("", "KOVA");
    EXPECT_NE(0u, local);
    PLTderegisterEventSource(local);
}

TEST(PLTeventLogThreads, ReportsFromManyThreadsStayWholeLines) {
    TestPlatformRoot root;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            const std::string name = "S" + std::to_string(t);
            const PLTeventSource source = PLTregisterEventSource(nullptr, name.c_str());
            // Each thread repeats one letter of its own, so text mixed in from another thread
            // would show in the comparison below.
            const std::string text(200, static_cast<char>('a' + t));
            const char* strings[] = {text.c_str()};
            for (int i = 0; i < 25; ++i) {
                PLTreportEvent(source, PLT_EVENTLOG_INFORMATION_TYPE, 0, 1, 1, strings);
            }
            PLTderegisterEventSource(source);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::string log = root.read("eventlog.txt");
    size_t lines = 0;
    for (size_t start = 0; start < log.size(); ++lines) {
        const size_t end = log.find('\n', start);
        ASSERT_NE(std::string::npos, end);
        const std::string line = log.substr(start, end - start);
        // The digit in the source name gives the letter: "S2" leads to 'a' + 2, which is 'c'.
        const char letter = static_cast<char>('a' + (line[1] - '0'));
        EXPECT_EQ("S" + std::string(1, line[1]) + "\t4\t1\t" + std::string(200, letter), line);
        start = end + 1;
    }
    // Four threads with 25 reports each make 100 lines, so none was lost.
    EXPECT_EQ(100u, lines);
}
