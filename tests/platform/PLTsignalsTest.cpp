// Tests of SIGPIPE ignored process-wide: a write to a pipe whose reader has gone fails with EPIPE
// instead of ending the process.
#include "PLTsignals.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs in a forked child, which starts with SIGPIPE at its default action: ignores it when asked,
// then writes to a pipe whose reader has gone. The child's wait status.
int writeWithoutReader(bool ignore) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe in the child of a process with threads.
        ::signal(SIGPIPE, SIG_DFL);
        if (ignore && !PLTignoreBrokenPipeSignal()) {
            ::_exit(2);
        }
        int ends[2];
        if (::pipe(ends) != 0) {
            ::_exit(3);
        }
        ::close(ends[0]);
        const bool failed = ::write(ends[1], "x", 1) < 0 && errno == EPIPE;
        ::_exit(failed ? 0 : 4);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(PLTsignalsTest, AWriteWithoutReaderFailsOnceBrokenPipesAreIgnored) {
    const int untouched = writeWithoutReader(false);
    ASSERT_TRUE(WIFSIGNALED(untouched)) << untouched;
    EXPECT_EQ(SIGPIPE, WTERMSIG(untouched));

    const int ignored = writeWithoutReader(true);
    ASSERT_TRUE(WIFEXITED(ignored)) << ignored;
    EXPECT_EQ(0, WEXITSTATUS(ignored));
}

} // namespace
