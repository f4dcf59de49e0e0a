// PIPtestChild.cpp - the small program that the child-process tests run; its first argument
// says what it does.
//   echo            copies standard input to standard output, then writes "<end>"
//   interleave      writes "out N" and "err N" lines alternately to standard output and error
//   exit N          ends with exit code N
//   args ...        writes each further argument as "[argument]" on a line of its own
//   pwd             writes its current directory
//   env             writes each of its environment variables on a line of its own
//   fds             writes the number of each open descriptor on a line of its own
//   signals         writes how SIGTERM stands (disposition, blocked) and whether it leads its group
//   silent          writes "ready", then waits for ever
//   ignore-term     ignores SIGTERM, writes "ready", then waits for ever
//   close-then-wait N [ignore-term]
//                   writes "ready", closes its standard output and error and ends after N
//                   seconds (ignoring SIGTERM meanwhile when asked)
//   sleeper         writes its process id, then waits for ever
//   orphan PROGRAM  starts "PROGRAM sleeper" in the background, writes the sleeper's process id
//                   once it is known, and ends with the sleeper still running
#include "COLsink.h"
#include "PIPasyncProcess.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

void writeAll(int descriptor, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(descriptor, text.data() + done, text.size() - done);
        if (put <= 0) {
            exit(3);
        }
        done += static_cast<size_t>(put);
    }
}

[[noreturn]] void waitForEver() {
    for (;;) {
        pause();
    }
}

int echo() {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(0, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        writeAll(1, std::string(buffer, static_cast<size_t>(got)));
    }
    writeAll(1, "<end>");
    return 0;
}

int interleave() {
    for (int i = 1; i <= 5; ++i) {
        writeAll(1, "out " + std::to_string(i) + "\n");
        writeAll(2, "err " + std::to_string(i) + "\n");
    }
    return 0;
}

int listDescriptors() {
    DIR* directory = opendir("/proc/self/fd");
    if (!directory) {
        return 2;
    }
    std::vector<int> descriptors;
    while (dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const int descriptor = atoi(entry->d_name);
        if (descriptor != dirfd(directory)) {
            descriptors.push_back(descriptor);
        }
    }
    closedir(directory);
    std::sort(descriptors.begin(), descriptors.end());
    std::string text;
    for (int descriptor : descriptors) {
        text += std::to_string(descriptor) + "\n";
    }
    writeAll(1, text);
    return 0;
}

int signals() {
    struct sigaction action;
    sigaction(SIGTERM, nullptr, &action);
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    std::string text = action.sa_handler == SIG_DFL ? "default" : "changed";
    text += sigismember(&blocked, SIGTERM) ? " blocked" : " unblocked";
    text += getpgrp() == getpid() ? " leader\n" : " member\n";
    writeAll(1, text);
    return 0;
}

// Collects the sleeper's output and tells when a whole line has come.
class LineSink : public COLsink {
public:
    uint32_t write(const void* data, uint32_t count) override {
        std::lock_guard<std::mutex> lock(Mutex);
        Text.append(static_cast<const char*>(data), count);
        Changed.notify_all();
        return count;
    }
    std::string firstLine() {
        std::unique_lock<std::mutex> lock(Mutex);
        Changed.wait(lock, [this] { return Text.find('\n') != std::string::npos; });
        return Text.substr(0, Text.find('\n') + 1);
    }

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    std::string Text;
};

// Left running on purpose: the program ends while they still hold the sleeper.
LineSink* OrphanOutput;
PIPasyncProcess* Orphan;

int orphan(const char* program) {
    OrphanOutput = new LineSink;
    Orphan = new PIPasyncProcess(nullptr, nullptr, OrphanOutput);
    COLvector<COLstring> arguments;
    arguments.push_back("sleeper");
    Orphan->setCommand(program, arguments);
    Orphan->start(0);
    writeAll(1, OrphanOutput->firstLine());
    exit(0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "echo") {
        return echo();
    }
    if (mode == "interleave") {
        return interleave();
    }
    if (mode == "exit" && argc > 2) {
        return atoi(argv[2]);
    }
    if (mode == "args") {
        std::string text;
        for (int i = 2; i < argc; ++i) {
            text += std::string("[") + argv[i] + "]\n";
        }
        writeAll(1, text);
        return 0;
    }
    if (mode == "pwd") {
        char directory[4096];
        if (!getcwd(directory, sizeof directory)) {
            return 2;
        }
        writeAll(1, std::string(directory) + "\n");
        return 0;
    }
    if (mode == "env") {
        std::string text;
        for (char** variable = environ; *variable; ++variable) {
            text += std::string(*variable) + "\n";
        }
        writeAll(1, text);
        return 0;
    }
    if (mode == "fds") {
        return listDescriptors();
    }
    if (mode == "signals") {
        return signals();
    }
    if (mode == "silent") {
        writeAll(1, "ready\n");
        waitForEver();
    }
    if (mode == "ignore-term") {
        signal(SIGTERM, SIG_IGN);
        writeAll(1, "ready\n");
        waitForEver();
    }
    if (mode == "close-then-wait" && argc > 2) {
        if (argc > 3 && std::string(argv[3]) == "ignore-term") {
            signal(SIGTERM, SIG_IGN);
        }
        writeAll(1, "ready\n");
        close(1);
        close(2);
        sleep(static_cast<unsigned>(atoi(argv[2])));
        return 0;
    }
    if (mode == "sleeper") {
        writeAll(1, std::to_string(getpid()) + "\n");
        waitForEver();
    }
    if (mode == "orphan" && argc > 2) {
        return orphan(argv[2]);
    }
    return 2;
}
