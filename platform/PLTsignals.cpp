// PLTsignals.cpp - control signals kept blocked, the console-mode signal thread, SIGPIPE ignored.
#include "PLTsignals.h"

#include "PLTerror.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace {

std::atomic<PLTinterruptHandler> Handler{nullptr};

// Guards the one start of the signal thread.
std::mutex& startMutex() {
    static std::mutex* const Mutex = new std::mutex;
    return *Mutex;
}
bool Started = false; // under startMutex()

void interruptSignals(sigset_t& signals) {
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
}

void* interruptThread(void*) {
    sigset_t signals;
    interruptSignals(signals);
    bool handled = false;
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) {
            continue;
        }
        if (handled) {
            // The first request is still being served, or was not enough: the user insists.
            _exit(130);
        }
        handled = true;
        Handler.load()();
    }
    return nullptr;
}

} // namespace

bool PLTblockControlSignals() {
    sigset_t signals;
    interruptSignals(signals);
    sigaddset(&signals, SIGHUP);
    const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return error == 0 || PLTfail(error);
}

bool PLTignoreBrokenPipeSignal() {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGPIPE, &action, nullptr) == 0 || PLTfail(errno);
}

bool PLTsetInterruptHandler(PLTinterruptHandler handler) {
    if (handler == nullptr) {
        return PLTfail(EINVAL);
    }
    sigset_t signals;
    interruptSignals(signals);
    int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (error != 0) {
        return PLTfail(error);
    }
    Handler.store(handler);
    std::lock_guard<std::mutex> guard(startMutex());
    if (Started) {
        return true;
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
