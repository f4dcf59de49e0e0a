// Tests of SIGPIPE ignored process-wide (a write to a pipe whose reader has gone fails with EPIPE
// instead of ending the process), of the standard descriptors kept open and of the writes that
// wait for the console only so long.
#include "PLTsignals.h"

#include "PLTerror.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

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

// A pipe that the bounded writes go to; the test reads it, or fills it and never does.
class Pipe {
public:
    Pipe() { EXPECT_EQ(0, ::pipe2(Ends, O_CLOEXEC)); }
    ~Pipe() {
        closeReadEnd();
        ::close(Ends[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int writeEnd() const { return Ends[1]; }

    /// Writes until the pipe takes no byte more: in large pieces, then byte by byte, since a small
    /// write may still fit in the last page. The write end is non-blocking only meanwhile.
    void fill() {
        const int flags = ::fcntl(Ends[1], F_GETFL);
        ASSERT_EQ(0, ::fcntl(Ends[1], F_SETFL, flags | O_NONBLOCK));
        const std::string piece(65536, 'x');
        for (size_t size : {piece.size(), size_t(1)}) {
            while (::write(Ends[1], piece.data(), size) > 0) {
            }
            ASSERT_EQ(EAGAIN, errno);
        }
        ASSERT_EQ(0, ::fcntl(Ends[1], F_SETFL, flags));
    }

    /// Reads count bytes; fewer when nothing comes for a long while.
    std::string read(size_t count) {
        std::string text;
        char buffer[65536];
        while (text.size() < count) {
            pollfd ready = {Ends[0], POLLIN, 0};
            if (::poll(&ready, 1, 30000) != 1) {
                break;
            }
            const ssize_t got = ::read(Ends[0], buffer, std::min(sizeof buffer, count - text.size()));
            if (got <= 0) {
                break;
            }
            text.append(buffer, static_cast<size_t>(got));
        }
        return text;
    }

    /// A writer blocked on the full pipe then fails with EPIPE (SIGPIPE being ignored).
    void closeReadEnd() {
        if (Ends[0] != -1) {
            ::close(Ends[0]);
            Ends[0] = -1;
        }
    }

private:
    int Ends[2] = {-1, -1};
};

TEST(PLTsignalsThreads, AWriteToAFullPipeGivesUpAfterItsTimeAndLeavesTheFlagsAlone) {
    // The writer left blocked ends with EPIPE when the pipe's reader goes, at the end of the test.
    ASSERT_TRUE(PLTignoreBrokenPipeSignal());
    Pipe pipe;
    pipe.fill();
    const int flags = ::fcntl(pipe.writeEnd(), F_GETFL);
    const auto start = std::chrono::steady_clock::now();
    auto writing = std::async(std::launch::async, [&pipe] {
        const bool written = PLTwriteWithin(pipe.writeEnd(), "Ctrl+C detected, sending stop signal.\n", 200);
        return std::make_pair(written, PLTlastError());
    });
    const bool returned = writing.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the write still waits for the full pipe";
    if (!returned) {
        pipe.closeReadEnd(); // so that the test ends
    }
    const std::pair<bool, uint32_t> result = writing.get();
    EXPECT_FALSE(result.first);
    if (returned) {
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
        EXPECT_EQ(PLT_ERRNO_BASE | ETIMEDOUT, result.second);
    }
    // Standard output's flags are shared with the main thread and other processes.
    EXPECT_EQ(flags, ::fcntl(pipe.writeEnd(), F_GETFL));
}

TEST(PLTsignalsThreads, AWriteThatTheDescriptorTakesInTimeWritesAllOfTheText) {
    // A line, and a text larger than the pipe, which the reader must make room for as it goes.
    const std::string texts[] = {"Ctrl+C detected, sending stop signal.\n", std::string(1 << 20, 'k')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        Pipe pipe;
        std::string got;
        std::thread reader([&pipe, &got, &text] { got = pipe.read(text.size()); });
        EXPECT_TRUE(PLTwriteWithin(pipe.writeEnd(), text, 30000));
        reader.join();
        EXPECT_EQ(text, got);
    }
}

TEST(PLTsignalsThreads, AWriteToADescriptorThatIsNotOpenFailsAtOnce) {
    EXPECT_FALSE(PLTwriteWithin(-1, "text", 30000));
    EXPECT_EQ(PLT_ERRNO_BASE | EBADF, PLTlastError());
}

} // namespace
