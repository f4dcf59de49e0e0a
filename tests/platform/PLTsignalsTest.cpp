// Tests of SIGPIPE ignored process-wide (a write to a pipe whose reader has gone fails with EPIPE
// instead of ending the process) and of the standard descriptors kept open.
#include "PLTsignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a forked child, which ends by _exit; the child's wait status. The body makes only
// calls that are safe in the child of a process with threads.
template <typename Body>
int inChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// In a child, which starts with SIGPIPE at its default action: ignores it when asked, then writes
// to a pipe whose reader has gone.
int writeWithoutReader(bool ignore) {
    return inChild([ignore] {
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
    });
}

TEST(PLTsignalsTest, AWriteWithoutReaderFailsOnceBrokenPipesAreIgnored) {
    const int untouched = writeWithoutReader(false);
    ASSERT_TRUE(WIFSIGNALED(untouched)) << untouched;
    EXPECT_EQ(SIGPIPE, WTERMSIG(untouched));

    const int ignored = writeWithoutReader(true);
    ASSERT_TRUE(WIFEXITED(ignored)) << ignored;
    EXPECT_EQ(0, WEXITSTATUS(ignored));
}

// In a child: closes the standard descriptors named by the mask's bits, opens them again through
// the platform and then a file of its own. Exit code 0 when each of 0, 1 and 2 is /dev/null or was
// left as it was, and the file got a number above them.
int reopenStandardDescriptors(int closedMask) {
    return inChild([closedMask] {
        struct stat before[3];
        for (int descriptor = 0; descriptor < 3; ++descriptor) {
            if (::fstat(descriptor, &before[descriptor]) != 0) {
                ::_exit(2);
            }
            if ((closedMask & (1 << descriptor)) != 0) {
                ::close(descriptor);
            }
        }
        if (!PLTopenStandardDescriptors()) {
            ::_exit(3);
        }
        struct stat null;
        if (::stat("/dev/null", &null) != 0) {
            ::_exit(4);
        }
        for (int descriptor = 0; descriptor < 3; ++descriptor) {
            const struct stat& expected = (closedMask & (1 << descriptor)) != 0 ? null : before[descriptor];
            struct stat now;
            if (::fstat(descriptor, &now) != 0 || now.st_dev != expected.st_dev ||
                now.st_ino != expected.st_ino) {
                ::_exit(5 + descriptor);
            }
        }
        const int file = ::open("/proc/self/stat", O_RDONLY);
        ::_exit(file > 2 ? 0 : 8);
    });
}

TEST(PLTsignalsTest, ClosedStandardDescriptorsAreOpenedOnDevNullAndNoFileTakesTheirNumbers) {
    // 0-2 all closed (a supervisor that closes them), standard output alone (`>&-`), standard
    // error alone, and none.
    for (int closedMask : {7, 2, 4, 0}) {
        SCOPED_TRACE(closedMask);
        const int status = reopenStandardDescriptors(closedMask);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
}

} // namespace
