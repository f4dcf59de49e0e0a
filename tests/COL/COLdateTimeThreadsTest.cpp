// COLdateTimeThreadsTest.cpp - dates and hexadecimal digits made on several threads at once.
#include "COLdateTime.h"
#include "FMTfunctions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// Log entries are dated from several threads at once, and the first digits written build the
// hexadecimal table: neither may race.
TEST(COLdateTimeThreads, DatesAndDigitsFromManyThreads) {
    // The pointer from getenv may stop being valid once setenv runs, so the text is copied first.
    // Whether it was null is tested again at the end, because an unset TZ must be removed, not
    // restored as an empty one.
    const char* oldZone = std::getenv("TZ");
    const std::string savedZone = oldZone ? oldZone : "";
    // Set before any thread starts, as changing the environment while others read it is a race.
    // With UTC, the formatted date can be compared with gmtime_r.
    setenv("TZ", "UTC0", 1);
    tzset();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 500; ++i) {
                // Threads start 400 days apart and step by 3607 seconds, so hours, minutes and
                // seconds all change: t=1, i=2 gives 34567214.
                const time_t moment = static_cast<time_t>(t) * 86400 * 400 + static_cast<time_t>(i) * 3607;
                const COLdateTime date(moment);
                if (date.asTimeT() != static_cast<long>(moment)) {
                    ++failures;
                }
                struct tm expected;
                gmtime_r(&moment, &expected);
                char text[32];
                std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &expected);
                if (std::string(date.Format("%Y-%m-%d %H:%M:%S").c_str()) != text) {
                    ++failures;
                }
                COLstring digits;
                // The cast wraps above 255: i=300 becomes 44, written "2C".
                FMTtoHex(digits, static_cast<uint8_t>(i));
                char expectedDigits[3];
                std::snprintf(expectedDigits, sizeof expectedDigits, "%02X", i & 0xFF);
                if (std::string(digits.c_str()) != expectedDigits) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (oldZone) {
        setenv("TZ", savedZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(0, failures.load());
}
