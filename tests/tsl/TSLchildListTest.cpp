// TSLchildListTest.cpp - rendering children with and without an error handler.
#include "TSLchildList.h"

#include "TSLtestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds its own copies of an error's texts, so the checks can read them after the handler has
// returned and the rendering is over.
struct Reported {
    std::string description;
    uint32_t code;
    uint32_t line;
    std::string file;
};

// Line 2 fails plainly, line 3 with an error that names its own file and line already.
const char* const Failing = "<template>a\n"
                            "<test-fail message=\"boom\" mark=\"[\"/>b\n"
                            "<test-fail message=\"again\" inFile=\"true\"/>c</template>";

TEST(TSLchildList, HandlerGetsEveryFailureOnceAndTheRestIsWritten) {
    auto root = readTemplate(Failing, "page.tsl");
    std::vector<Reported> reports;
    const std::string out = renderTemplate(*root, [&](const COLerror& error, TREinstance&) {
        reports.push_back({error.Description(), error.Code(), error.line(), error.file().c_str()});
    });
    EXPECT_EQ("a\n[b\nc", out);
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ("boom", reports[0].description);
    // The first error is raised without a place. On its way to the handler it gets this code
    // together with the line of the failing element and the file of the template.
    EXPECT_EQ(TSL_ERROR_IN_FILE, reports[0].code);
    EXPECT_EQ(2u, reports[0].line);
    EXPECT_EQ("page.tsl", reports[0].file);
    // Passed as it stands.
    EXPECT_EQ("again", reports[1].description);
    EXPECT_EQ(TSL_ERROR_IN_FILE, reports[1].code);
    EXPECT_EQ(7u, reports[1].line);
    EXPECT_EQ("other.tsl", reports[1].file);
}

TEST(TSLchildList, WithoutHandlerTheFirstErrorEndsTheRenderingUnchanged) {
    auto root = readTemplate(Failing, "page.tsl");
    TRErootInstance data;
    COLstring out;
    COLostream stream(out);
    try {
        // The null pointer stands for the missing handler, so the error comes out of apply as an
        // exception.
        root->apply(data.instance(), stream, nullptr);
        FAIL() << "no error";
    } catch (const COLerror& error) {
        EXPECT_STREQ("boom", error.Description());
        EXPECT_EQ(TSL_ERROR_RENDER, error.Code());
        // No place is added when there is no handler: the line stays 0, the file stays empty and
        // the code is still the one the error was raised with.
        EXPECT_EQ(0u, error.line());
        EXPECT_STREQ("", error.file().c_str());
    }
    // What was written before the error stays in the stream. The "b" after the failing element is
    // missing because the list stopped there.
    EXPECT_STREQ("a\n[", out.c_str());
}

// The list inside the timer deals with the failure and goes on to "y", so the outer list sees a
// timer that succeeded and writes "z". A second entry in reports would mean that both lists had
// handled the same error.
TEST(TSLchildList, NestedFailureIsReportedOnceByTheInnerList) {
    auto root = readTemplate("<template><timer>x<test-fail message=\"in\"/>y</timer>z</template>", "t.tsl");
    std::vector<std::string> reports;
    // Standard output is captured and dropped during the rendering. The capture has to be ended by
    // GetCapturedStdout before the checks.
    testing::internal::CaptureStdout();
    const std::string out = renderTemplate(
        *root, [&](const COLerror& error, TREinstance&) { reports.push_back(error.Description()); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("xyz", out);
    EXPECT_EQ(std::vector<std::string>{"in"}, reports);
}

} // namespace
