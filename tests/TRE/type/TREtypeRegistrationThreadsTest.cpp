// TREtypeRegistrationThreadsTest.cpp - the built-in path types registered by two threads at once.
//
// Registration happens once per process, so each round runs this test executable again as a
// child with the test's own filter: the child sees the environment variable below and plays one
// round in its fresh registry; its exit code tells the parent how the round went.
#include "TREtype.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const char* const RoundVariable = "KOVA_TRE_REGISTRATION_ROUND";

const char* const BuiltInTypes[] = {
    "ReferenceExpression",
    "ReferenceExpressionBinaryOperator",
    "ReferenceExpressionEqual",
    "ReferenceExpressionEqual_Old",
    "ReferenceExpressionIndex",
    "ReferenceStep",
    "ReferenceStepRoot",
    "ReferenceStepParent",
    "ReferenceStepAll",
    "ReferenceStepMember",
    "ReferenceStepId",
    "ReferenceStepGlobal",
    "Reference",
    "ReferenceElement",
};

/// Two threads released together each ask for the types, then look for every one of them.
void playOneRound() {
    constexpr int CountOfThread = 2;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    bool registeredHere[CountOfThread] = {};
    std::string missing[CountOfThread];
    std::vector<std::thread> threads;
    for (int t = 0; t < CountOfThread; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load()) {
            }
            registeredHere[t] = !TREtype::ensureTypesInitialized();
            for (const char* name : BuiltInTypes) {
                if (TREtype::getType_(name) == nullptr) {
                    missing[t] += std::string(name) + " ";
                }
            }
        });
    }
    while (ready.load() < CountOfThread) {
        std::this_thread::yield();
    }
    go.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_NE(registeredHere[0], registeredHere[1]) << "exactly one call registers";
    for (int t = 0; t < CountOfThread; ++t) {
        EXPECT_EQ("", missing[t]) << "missing after the call returned on thread " << t;
    }
}

/// The environment of a child round: ours without GoogleTest's own settings (sharding, report
/// files), plus the round's variable.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> entries;
    for (char** p = environ; *p != nullptr; ++p) {
        if (std::strncmp(*p, "GTEST_", 6) != 0) {
            entries.emplace_back(*p);
        }
    }
    entries.push_back(std::string(RoundVariable) + "=1");
    return entries;
}

/// What a child round left: its wait status and its output.
struct ChildRound {
    int Status = -1;
    std::string Output;
};

/// Runs this executable on the current test alone, its output and errors into a file.
ChildRound runChildRound(const TestTempDir& directory) {
    ChildRound result;
    const ::testing::TestInfo* pTest = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + pTest->test_suite_name() + "." + pTest->name();
    std::string program = "/proc/self/exe";
    std::vector<char*> argv = {&program[0], &filter[0], nullptr};
    std::vector<std::string> environment = childEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(&entry[0]);
    }
    envp.push_back(nullptr);
    const std::string outputFile = directory / "round.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int failure = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        result.Output = std::string("cannot start the child: ") + std::strerror(failure);
        return result;
    }
    while (waitpid(child, &result.Status, 0) < 0) {
        if (errno != EINTR) {
            result.Output = std::string("cannot wait for the child: ") + std::strerror(errno);
            return result;
        }
    }
    std::ifstream in(outputFile, std::ios::binary);
    result.Output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}

TEST(TREtypeRegistrationThreads, TwoThreadsReleasedTogetherBothFindEveryBuiltInType) {
    if (std::getenv(RoundVariable) != nullptr) {
        playOneRound();
        return;
    }
    TestTempDir directory;
    for (int round = 0; round < 20; ++round) {
        const ChildRound child = runChildRound(directory);
        ASSERT_TRUE(WIFEXITED(child.Status) && WEXITSTATUS(child.Status) == 0)
            << "round " << round << ": status " << child.Status << "\n"
            << child.Output;
    }
}

} // namespace
