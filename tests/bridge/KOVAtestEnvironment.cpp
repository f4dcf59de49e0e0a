// Every bridge test runs with an executable's directory of its own: whatever the code joins to
// that directory lands in a temporary one, never beside the test binary. Tests that look at the
// files take a directory of their own on top of this one.
#include "TestExecutableDirectory.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class KOVAtestEnvironment : public testing::Environment {
public:
    void SetUp() override { Directory.reset(new TestExecutableDirectory); }
    void TearDown() override { Directory.reset(); }

private:
    std::unique_ptr<TestExecutableDirectory> Directory;
};

testing::Environment* const Environment = testing::AddGlobalTestEnvironment(new KOVAtestEnvironment);

} // namespace
