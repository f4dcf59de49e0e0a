// TestPythonPeer.h - a /usr/bin/python3 program run beside a test, its standard output read by
// the test line by line; killed when the object goes. Debian's Python modules (python3-hl7) are
// visible to that interpreter only.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class PythonPeer {
public:
    /// Runs /usr/bin/python3 with the arguments ("-c" and a program, or a script's path, then
    /// its own arguments).
    explicit PythonPeer(std::vector<std::string> arguments) {
        int pipe[2];
        if (pipe2(pipe, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
        arguments.insert(arguments.begin(), "/usr/bin/python3");
        std::vector<char*> argv;
        for (std::string& word : arguments) {
            argv.push_back(&word[0]);
        }
        argv.push_back(nullptr);
        if (posix_spawn(&Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            Pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        Output = pipe[0];
    }
    ~PythonPeer() {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        ::close(Output);
    }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    /// One line of its output, read within 10 s; empty when none came.
    std::string line() {
        std::string text;
        char byte;
        pollfd wait{Output, POLLIN, 0};
        while (poll(&wait, 1, 10000) == 1 && ::read(Output, &byte, 1) == 1 && byte != '\n') {
            text += byte;
        }
        return text;
    }

    pid_t Pid = -1;
    int Output = -1;
};
