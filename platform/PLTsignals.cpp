// PLTsignals.cpp - control signals kept blocked, the console-mode signal thread, SIGPIPE ignored,
// the standard descriptors kept open, writes that wait for the console only so long.
#include "PLTsignals.h"

#include "PLTerror.h"
#include "PLTfile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<PLTinterruptHandler> Handler{nullptr};

// Guards the one start of the signal thread.
std::mutex& startMutex() {
    static std::mutex* const Mutex = new std::mutex;
    return *Mutex;
}
bool Started = false; // under startMutex()
sigset_t StopSignals; // set before the signal thread starts

std::mutex& forcedExitMutex() {
    static std::mutex* const Mutex = new std::mutex;
    return *Mutex;
}
// Never destroyed: the signal thread may read it while the process exits.
std::string& forcedExitLine() { // under forcedExitMutex()
    static std::string* const Line = new std::string("The stop was cut short: the process ends now.");
    return *Line;
}

// One write handed to a thread of its own; shared by the writer and the caller that waits for it,
// so that a writer left blocked keeps what it writes.
struct BoundedWrite {
    int Descriptor = -1;
    std::string Text;
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Finished = false; // under Mutex
    int Error = 0;         // under Mutex; the errno of a failed write
};

// Straight to the descriptor, as another thread may hold standard error's stream lock for good;
// and not for long: a console that nobody reads must not keep the process from ending.
void writeForcedExitLine() {
    std::string line;
    {
        std::lock_guard<std::mutex> guard(forcedExitMutex());
        line = forcedExitLine() + "\n";
    }
    PLTwriteWithin(STDERR_FILENO, line, PLTconsoleWaitMilliseconds);
}

void controlSignals(sigset_t& signals) {
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
}

// A blocked signal is queued even when its action is to ignore it, so the action that the program
// inherited tells whether it was started to outlive its terminal.
bool hangUpIgnored() {
    struct sigaction action = {};
    return sigaction(SIGHUP, nullptr, &action) == 0 && (action.sa_flags & SA_SIGINFO) == 0 &&
           action.sa_handler == SIG_IGN;
}

void* interruptThread(void*) {
    using Clock = std::chrono::steady_clock;
    bool handled = false;
    Clock::time_point first;
    for (;;) {
        int signal = 0;
        if (sigwait(&StopSignals, &signal) != 0) {
            continue;
        }
        if (!handled) {
            handled = true;
            first = Clock::now();
            Handler.load()();
        } else if (signal != SIGHUP &&
                   Clock::now() - first >= std::chrono::milliseconds(PLTrepeatedStopMilliseconds)) {
            // The first request is still being served, or was not enough: the user insists. A
            // hang-up never insists: a terminal closed while the stop runs only lets it finish.
            writeForcedExitLine();
            _exit(PLTforcedExitCode);
        }
    }
    return nullptr;
}

} // namespace

bool PLTblockControlSignals() {
    sigset_t signals;
    controlSignals(signals);
    const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return error == 0 || PLTfail(error);
}

bool PLTopenStandardDescriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // Gets the lowest free number: this one, since those below it are open by now.
        if (open("/dev/null", O_RDWR) == -1) {
            return PLTfail(errno);
        }
    }
    return true;
}

bool PLTignoreBrokenPipeSignal() {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGPIPE, &action, nullptr) == 0 || PLTfail(errno);
}

void PLTsetForcedExitLine(const std::string& line) {
    std::lock_guard<std::mutex> guard(forcedExitMutex());
    forcedExitLine() = line;
}

bool PLTwriteWithin(int descriptor, const std::string& text, int milliseconds) {
    // Its own reference to the open file: a writer left blocked must never write into another
    // file that takes the number once it is closed.
    const int own = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own == -1) {
        return PLTfail(errno);
    }
    std::shared_ptr<BoundedWrite> write;
    try {
        write = std::make_shared<BoundedWrite>();
        write->Descriptor = own;
        write->Text = text;
        std::thread([write] {
            const bool written = PLTwriteAll(write->Descriptor, write->Text);
            const int error = written ? 0 : errno;
            ::close(write->Descriptor);
            std::lock_guard<std::mutex> guard(write->Mutex);
            write->Finished = true;
            write->Error = error;
            write->Changed.notify_all();
        }).detach();
    } catch (...) {
        // No thread, no memory: the text is dropped, as when the time runs out.
        ::close(own);
        return PLTfail(EAGAIN);
    }
    std::unique_lock<std::mutex> lock(write->Mutex);
    if (!write->Changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [&write] { return write->Finished; })) {
        return PLTfail(ETIMEDOUT);
    }
    return write->Error == 0 || PLTfail(write->Error);
}

bool PLTsetInterruptHandler(PLTinterruptHandler handler) {
    if (handler == nullptr) {
        return PLTfail(EINVAL);
    }
    sigset_t signals;
    controlSignals(signals);
    int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (error != 0) {
        return PLTfail(error);
    }
    Handler.store(handler);
    std::lock_guard<std::mutex> guard(startMutex());
    if (Started) {
        return true;
    }
    StopSignals = signals;
    if (hangUpIgnored()) {
        sigdelset(&StopSignals, SIGHUP);
    }
    pthread_attr_t attributes;
    error = pthread_attr_init(&attributes);
    if (error != 0) {
        return PLTfail(error);
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    error = pthread_create(&thread, &attributes, interruptThread, nullptr);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        return PLTfail(error);
    }
    Started = true;
    return true;
}
