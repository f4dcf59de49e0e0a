// KOVAprogramTestSupport.h - the kova executable as a child process in a copied installation tree,
// and the steps that set that tree up as scripts/run.sh does.
#pragma once

#include "TestDirectoryListing.h"
#include "TestInstallationTree.h"
#include "TestLoopback.h"
#include "TestPlatformRoot.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kovaprogram {

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

/// Waits up to seconds for the condition, testing it every 50 ms.
inline bool waitFor(const std::function<bool()>& condition, int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

/// Sends the message framed on the connection and reads the acknowledgement's frame; empty when
/// the connection failed.
inline std::string exchangeMessage(int socket, const std::string& message) {
    const std::string frame = "\x0b" + message + "\x1c\r";
    if (::send(socket, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
        return "";
    }
    std::string answer;
    char byte;
    while (answer.find("\x1c\r") == std::string::npos && ::recv(socket, &byte, 1, 0) == 1) {
        answer += byte;
    }
    return answer.find("\x1c\r") == std::string::npos ? "" : answer;
}

/// Sends one message with the control id on the connection and reads the acknowledgement's
/// frame; empty when the connection failed.
inline std::string exchange(int socket, const std::string& controlId) {
    return exchangeMessage(socket, "MSH|^~\\&|LAB|WARD|KOVA|HOSP|20261214120000||ADT^A01|" + controlId +
                                       "|P|2.3\rPID|1||" + controlId + "\r");
}

/// Whether a connection to the loopback port is taken just now.
inline bool takesConnections(uint16_t port) { return listensOn(port); }

/// One way the program is started to run the service: its arguments and its environment.
struct ServiceStart {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<std::string> Environment;
};

/// From a console, and as the service manager starts it.
inline const ServiceStart ServiceStarts[] = {
    {"console", {"--run"}, {}},
    {"service manager", {}, {"KOVA_SERVICE_NAME=KOVA"}},
};

/// Whether a child's standard error has a file of its own or shares its standard output's; or
/// whether its standard output is a pipe whose reader has gone before it starts (as in
/// `kova --run | true` once true has ended), its standard error a file of its own.
enum class ChildStreams { Apart, Together, OutputReaderGone };

/// A program run as a child with its standard output and error in files of the tree.
class Child {
public:
    /// Starts program with the arguments in directory; extra are "NAME=value" entries added to
    /// the environment. With ChildStreams::Together both streams go to the one file of out(), as
    /// `> file 2>&1` sends them, and err() is empty; with ChildStreams::OutputReaderGone out() is
    /// empty. The child starts as from a shell: SIGPIPE at its default action, whatever the test
    /// process does with it, and no signal blocked.
    Child(const std::string& directory, const std::string& program, std::vector<std::string> arguments,
          const std::vector<std::string>& extra = {}, ChildStreams streams = ChildStreams::Apart)
        : OutPath(directory + "/.child.out." + std::to_string(++counter())),
          ErrPath(directory + "/.child.err." + std::to_string(counter())) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        int pipeEnds[2] = {-1, -1};
        if (streams == ChildStreams::OutputReaderGone && ::pipe2(pipeEnds, O_CLOEXEC) == 0) {
            ::close(pipeEnds[0]);
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        if (streams == ChildStreams::Together) {
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        }
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (std::string& word : arguments) {
            argv.push_back(&word[0]);
        }
        argv.push_back(nullptr);
        std::vector<std::string> environment(extra);
        for (char** entry = environ; *entry != nullptr; ++entry) {
            environment.push_back(*entry);
        }
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(&entry[0]);
        }
        envp.push_back(nullptr);
        // The child must not inherit the test's blocked signals: SIGINT has to reach it. Nor an
        // ignored SIGPIPE, which survives the exec: the platform ignores it in the test process
        // once it makes a pipe, and a child that ignores it would hide a program that does not.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t empty;
        sigemptyset(&empty);
        posix_spawnattr_setsigmask(&attributes, &empty);
        sigset_t brokenPipe;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &brokenPipe);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        if (posix_spawn(&Pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
            Pid = -1;
        }
        if (pipeEnds[1] >= 0) {
            ::close(pipeEnds[1]);
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (Pid > 0 && !Ended) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    /// The exit code once the child has ended within seconds; -1 when it has not (or was
    /// ended by a signal: 128 + the signal).
    int wait(int seconds = 60) {
        if (Pid <= 0) {
            return -1;
        }
        waitFor(
            [this] {
                if (!Ended && ::waitpid(Pid, &Status, WNOHANG) == Pid) {
                    Ended = true;
                }
                return Ended;
            },
            seconds);
        if (!Ended) {
            return -1;
        }
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }
    void signal(int number) { ::kill(Pid, number); }
    std::string out() const { return readAll(OutPath); }
    std::string err() const { return readAll(ErrPath); }

    static std::string readAll(const std::string& path) {
        std::string text;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            size_t count;
            while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
                text.append(buffer, count);
            }
            std::fclose(file);
        }
        return text;
    }

    pid_t Pid = -1;

private:
    static int& counter() {
        static int value = 0;
        return value;
    }
    std::string OutPath;
    std::string ErrPath;
    int Status = 0;
    bool Ended = false;
};

/// A copied installation tree with its own platform root (the units, states and registry).
class ProgramTree {
public:
    /// The installed web server settings listen on the fixed port 8181, which tests running side
    /// by side cannot share: a test that wants the web server writes its own, on a free port.
    ProgramTree() { ::unlink((Tree / "WebServerConfiguration.xml").c_str()); }

    /// The tree's kova with the arguments, run to its end.
    struct Result {
        int Code;
        std::string Out;
        std::string Err;
    };
    Result kova(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {}) {
        Child child(Tree.path(), Tree / "kova", arguments, extra);
        const int code = child.wait(120);
        return {code, child.out(), child.err()};
    }
    /// kova --install with the Java runtime of the tree and the demo's parties.
    Result install() { return kova({"--install", Tree / "jdk1.4", "sender", "receiver", "localhost"}); }
    /// The starter-entries helper of the simulator on Configuration.xml with the options.
    int starterEntries(const std::vector<std::string>& options) {
        std::vector<std::string> arguments{Tree / "simulator/kova-starter-entries",
                                           Tree / "Configuration.xml"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        Child child(Tree.path(), "/usr/bin/python3", arguments);
        return child.wait(60);
    }
    /// The tree set up as scripts/run.sh does, on the given ports, at log level 2.
    bool seed(uint16_t serverPort, uint16_t clientPort, uint16_t kovamsPort) {
        return install().Code == 0 &&
               starterEntries({"--server-port", std::to_string(serverPort), "--client-port",
                               std::to_string(clientPort), "--kovams-port", std::to_string(kovamsPort)}) ==
                   0 &&
               install().Code == 0;
    }
    /// Every daily service log, concatenated in the order of their names (their dates).
    std::string serviceLog() const {
        std::string text;
        for (const std::string& name : files("ServiceLogs")) {
            if (name[0] != '.') {
                text += Child::readAll(Tree / ("ServiceLogs/" + name));
            }
        }
        return text;
    }
    /// The web server's settings on the port, with web/hello.txt to serve ("hello from kova").
    void serveWeb(uint16_t port) {
        Tree.write("WebServerConfiguration.xml",
                   "<?xml version=\"1.0\"?>\n<TEMwebServerConfiguration Port=\"" + std::to_string(port) +
                       "\" DocumentsDirectory=\"web\" ServerDocumentsDirectory=\"server\"/>\n");
        Tree.makeDir("web");
        Tree.makeDir("server");
        Tree.write("web/hello.txt", "hello from kova\n");
    }
    std::string read(const std::string& name) const { return Tree.read(name); }
    bool exists(const std::string& name) const { return ::access((Tree / name).c_str(), F_OK) == 0; }
    /// The names in a directory of the tree (not "." or ".."), sorted.
    std::vector<std::string> files(const std::string& name) const { return testDirectoryNames(Tree / name); }

    TestPlatformRoot Platform;
    TestInstallationTree Tree;
};

/// A test of the program on its own tree, with the server's and KOVA MS's receiver's ports free.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two free ports may come out the same; the server and KOVA MS's receiver need their own.
        ServerPort = freeLocalPort();
        do {
            KovaMsPort = freeLocalPort();
        } while (KovaMsPort == ServerPort);
    }
    // A free port that is neither the server's nor KOVA MS's: where no peer listens.
    uint16_t unusedPort() const {
        uint16_t port;
        do {
            port = freeLocalPort();
        } while (port == ServerPort || port == KovaMsPort);
        return port;
    }
    void seed(uint16_t clientPort) { ASSERT_TRUE(Tree.seed(ServerPort, clientPort, KovaMsPort)); }
    bool logHas(const std::string& text) {
        return waitFor([&] { return contains(Tree.serviceLog(), text); });
    }

    ProgramTree Tree;
    uint16_t ServerPort = 0;
    uint16_t KovaMsPort = 0;
};

} // namespace kovaprogram
