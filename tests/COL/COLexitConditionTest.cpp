// Tests of the fatal-exit report, with and without a console, and of the locked lock it ends.
#include "COLcriticalSection.h"
#include "COLerror.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace {

// Sends what the test runner has written so far where it belongs before standard output moves.
void redirectStandardOutputToStandardError() {
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

// No standard stream is a terminal; what goes to standard output shows on standard error, which
// the death test reads.
void withoutConsole() {
    const int none = ::open("/dev/null", O_RDONLY);
    ::dup2(none, STDIN_FILENO);
    redirectStandardOutputToStandardError();
}

// Standard input is a terminal on which someone has already pressed Enter.
void withConsoleAndAnswer() {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ::write(master, "\n", 1) != 1) {
        std::_Exit(9);
    }
    ::dup2(slave, STDIN_FILENO);
    redirectStandardOutputToStandardError();
}

// Standard error is a terminal, but standard input is a pipe no one ever writes to: waiting on it
// would hang, which the alarm turns into a failure.
void withConsoleAndNoOneAtIt() {
    int master = -1;
    int slave = -1;
    int never[2];
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ::pipe(never) != 0) {
        std::_Exit(9);
    }
    ::dup2(never[0], STDIN_FILENO);
    redirectStandardOutputToStandardError();
    ::dup2(slave, STDERR_FILENO);
    ::alarm(60);
}

} // namespace

class COLexitConditionTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(COLexitConditionTest, WithoutConsoleShowsAMessageBox) {
    EXPECT_EXIT(
        {
            withoutConsole();
            COLexitCondition("x > 0", "where.cpp", 42, "the message");
        },
        testing::ExitedWithCode(1),
        "^FATAL EXIT CONDITION\nx > 0 not true in where.cpp at 42\nthe message\n$");
    EXPECT_EXIT(
        {
            withoutConsole();
            COLexitCondition("x > 0", "where.cpp", 42, nullptr);
        },
        testing::ExitedWithCode(1), "^FATAL EXIT CONDITION\nx > 0 not true in where.cpp at 42\n\n$");
}

TEST_F(COLexitConditionTest, WithConsoleWritesTheLogAndReadsTheAnswer) {
    EXPECT_EXIT(
        {
            withConsoleAndAnswer();
            COLexitCondition("x > 0", "where.cpp", 42, "the message");
        },
        testing::ExitedWithCode(1),
        "^FATAL EXIT CONDITION: \nx > 0 not true in where.cpp at 42\nthe message\nEnter to continue.\n$");
}

TEST_F(COLexitConditionTest, WithConsoleButNoTerminalInputItDoesNotWait) {
    EXPECT_EXIT(
        {
            withConsoleAndNoOneAtIt();
            COLexitCondition("ready", "service.cpp", 7, nullptr);
        },
        testing::ExitedWithCode(1),
        "^FATAL EXIT CONDITION: \nready not true in service.cpp at 7\nEnter to continue.\n$");
}

TEST_F(COLexitConditionTest, DestroyingALockedSectionPrintsTheLockReport) {
    EXPECT_EXIT(
        {
            withoutConsole();
            COLcriticalSection* section = new COLcriticalSection("Doomed", 3);
            section->lock("doom.cpp", 5);
            delete section;
        },
        testing::ExitedWithCode(1),
        "^FATAL EXIT CONDITION\nCountOfLock == 0 not true in COL/COLcriticalSection.cpp at [0-9]+\n"
        "Tried to destroy locked lock Doomed:3\n\n\\*\\*\\*LOCK REPORT\\*\\*\\*:\n"
        "Doomed:3 Locked\\(1 times\\) at doom.cpp:5 by ThreadId = [0-9]+\n\n$");
}
