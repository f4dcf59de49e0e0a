// TSLdocumentTimerTest.cpp - the timer's report on standard output.
#include "TSLdocumentTimer.h"

#include "TSLtestSupport.h"

#include <gtest/gtest.h>

namespace {

// Tests the timer element with a stepping clock, so that each test case sets the elapsed time
// instead of measuring it. The clock and the first test share the two counters below. The report
// is captured from standard output and compared separately from the rendered text, while rounding
// is tested on formatElapsed directly.
uint64_t Elapsed = 0;
uint64_t Reading = 0;

/// Each reading moves on by Elapsed.
uint64_t steppingClock() {
    const uint64_t now = Reading;
    // With Elapsed at 1500, two successive readings differ by exactly 1500. Reading is not reset
    // between cases, so only differences count.
    Reading += Elapsed;
    return now;
}

TEST(TSLdocumentTimer, ReportsElapsedTimeOnStandardOutput) {
    auto root = readTemplate("<template><timer>a<endl/></timer>b</template>");
    TSLdocumentTimer::setClock(&steppingClock);
    const struct {
        uint64_t milliseconds;
        const char* report;
    } cases[] = {{1500, "1.50 seconds\n"}, {250, "0.25 seconds\n"}, {5, "0.00 seconds\n"}};
    for (const auto& c : cases) {
        Elapsed = c.milliseconds;
        testing::internal::CaptureStdout();
        const std::string out = renderTemplate(*root);
        EXPECT_EQ(c.report, testing::internal::GetCapturedStdout());
        EXPECT_EQ("a\nb", out);
    }
    // setClock is static, so the stepping clock would otherwise outlast this test.
    TSLdocumentTimer::setClock(nullptr);
}

TEST(TSLdocumentTimer, FailingChildReportsNothing) {
    auto root = readTemplate("<template><timer><test-fail message=\"x\"/></timer></template>");
    testing::internal::CaptureStdout();
    EXPECT_THROW(renderTemplate(*root), COLerror);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST(TSLdocumentTimer, FormatsWholeSecondsAndHundredths) {
    // Hundredths are cut off, not rounded: 999 milliseconds give 0.99.
    const struct {
        uint64_t milliseconds;
        const char* text;
    } cases[] = {
        {0, "0.00 seconds"},   {9, "0.00 seconds"},
        {10, "0.01 seconds"},  {290, "0.29 seconds"}, // a floating-point fraction would give 0.28
        {999, "0.99 seconds"}, {61234, "61.23 seconds"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.text, TSLdocumentTimer::formatElapsed(c.milliseconds).c_str()) << c.milliseconds;
    }
}

} // namespace
