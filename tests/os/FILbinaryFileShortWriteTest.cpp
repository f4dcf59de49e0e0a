// A write that the system takes only in part must go on with the rest, in order.
//
// A signal that interrupts a write blocked on a full pipe makes the system return the bytes taken
// so far: a real short write without any error. The reader waits until the pipe is full (so the
// writer is inside its one large write), interrupts it, then drains the pipe and checks that every
// byte came once and in order.
#include "COLerror.h"
#include "FILbinaryFile.h"
#include "FILfileTestSupport.h"
#include "TestTempDir.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

void ignoreSignal(int) {}

/// Installs a SIGUSR1 handler that interrupts system calls (no restart), and puts the old one
/// back.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = ignoreSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, &Saved);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &Saved, nullptr); }

private:
    struct sigaction Saved {};
};

/// Reads the pipe once it is full: interrupts the writer, then takes size bytes.
std::string interruptAndDrain(const std::string& pipePath, pthread_t writer, size_t size) {
    const int descriptor = open(pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor == -1) {
        ADD_FAILURE() << "cannot open the pipe";
        return "";
    }
    const int capacity = fcntl(descriptor, F_GETPIPE_SZ);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int queued = 0;
    while (ioctl(descriptor, FIONREAD, &queued) == 0 && queued < capacity) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the pipe never filled";
            break;
        }
        usleep(1000);
    }
    pthread_kill(writer, SIGUSR1);

    fcntl(descriptor, F_SETFL, 0);
    std::string received;
    char buffer[65536];
    while (received.size() < size) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        received.append(buffer, static_cast<size_t>(got));
    }
    close(descriptor);
    return received;
}

} // namespace

TEST(FILbinaryFileThreads, AnInterruptedWriteGoesOnWithTheRest) {
    TestTempDir temp;
    const std::string pipePath = temp / "pipe";
    ASSERT_EQ(0, mkfifo(pipePath.c_str(), 0600));
    InterruptingSignal signal;
    const std::string data = filtest::patterned(1 << 20);

    for (FILbinaryFile::FILtype kind : {FILbinaryFile::Unbuffered, FILbinaryFile::Buffered}) {
        // Read and write: the file holds a read end itself, so opening does not wait for a reader.
        FILbinaryFile file(pipePath.c_str(), FILbinaryFile::ReadWrite, kind, nullptr);
        std::string received;
        std::thread reader(
            [&, writer = pthread_self()] { received = interruptAndDrain(pipePath, writer, data.size()); });
        try {
            EXPECT_EQ(data.size(), file.write(data.data(), static_cast<uint32_t>(data.size())));
            file.flush();
        } catch (const COLerror& error) {
            ADD_FAILURE() << error.Description();
        }
        file.close(); // the reader then sees the end even when the write stopped early
        reader.join();
        EXPECT_EQ(data.size(), received.size()) << kind;
        EXPECT_TRUE(data == received) << kind;
    }
}
