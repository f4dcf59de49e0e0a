// SDMserverTestSupport.h - runs the small test service as a child, signals it and reads what it
// left: its output, its status log, its event log and what it told a stand-in for systemd.
#pragma once

#include "COLerror.h"
#include "COLsink.h"
#include "PIPasyncProcess.h"
#include "PIPenvironment.h"
#include "TestPlatformRoot.h"

#include "TestWatchedSink.h"
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace SDMserverTest {

/// Generous: the machine may be loaded, and the sanitizers slow the child down.
const auto Patience = std::chrono::seconds(120);

/// The child's two output streams; built before the process object and gone after it, so its
/// readers never write into a sink that has gone.
struct ChildOutput {
    WatchedSink Output; ///< standard output
    WatchedSink Error;  ///< standard error
};

/// The test service (SDMtestServer) running as a child with its own environment: the caller's,
/// with the platform root set and KOVA_SERVICE_NAME and NOTIFY_SOCKET only as given; through a
/// launcher program (nohup, say) when one is given.
class ServerChild : public ChildOutput, public PIPasyncProcess {
public:
    ServerChild(const TestPlatformRoot& root, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& variables = {}, const char* launcher = nullptr)
        : PIPasyncProcess(&Output, &Error) {
        COLvector<COLstring> words;
        if (launcher != nullptr) {
            words.push_back(SDM_TEST_SERVER);
        }
        for (const std::string& argument : arguments) {
            words.push_back(argument.c_str());
        }
        setCommand(launcher != nullptr ? launcher : SDM_TEST_SERVER, words);
        PIPenvironment* environment = new PIPenvironment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const char* equals = std::strchr(*variable, '=');
            if (equals != nullptr && equals != *variable) {
                environment->set(COLstring(*variable, 0, static_cast<uint32_t>(equals - *variable)),
                                 equals + 1);
            }
        }
        environment->remove("KOVA_SERVICE_NAME");
        environment->remove("NOTIFY_SOCKET");
        environment->set("KOVA_PLATFORM_ROOT", root.path().c_str());
        for (const auto& variable : variables) {
            environment->set(variable.first.c_str(), variable.second.c_str());
        }
        setEnvironment(environment, true);
        start(0);
    }
    /// Kills a child that a failed test left running, and waits until its end has been reported.
    ~ServerChild() override {
        std::unique_lock<std::mutex> lock(Mutex);
        if (!Ended) {
            lock.unlock();
            kill();
            lock.lock();
            Changed.wait_for(lock, Patience, [this] { return Ended; });
        }
    }

    void onExit(uint32_t exitCode, const PIPprocessTimes&) override {
        std::lock_guard<std::mutex> lock(Mutex);
        Ended = true;
        Code = exitCode;
        Changed.notify_all();
    }
    void onError(const COLerror& error) override {
        PIPasyncProcess::onError(error);
        std::lock_guard<std::mutex> lock(Mutex);
        Ended = true;
        Errors += error.Description();
        Changed.notify_all();
    }

    /// The child's process id, from the first line it writes on standard error.
    pid_t pid() {
        if (Pid == 0 && Error.waitFor("\n")) {
            Pid = static_cast<pid_t>(std::stol(Error.text().substr(4)));
        }
        return Pid;
    }
    /// Sends the signal to the child.
    void signal(int number) {
        const pid_t child = pid();
        ASSERT_GT(child, 0);
        ASSERT_EQ(0, ::kill(child, number));
    }
    /// Whether the child has ended by now.
    bool ended() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Ended;
    }
    /// Waits for the child to end and returns its exit code; 0xFFFFFFFF when it did not end.
    uint32_t waitForExit() {
        std::unique_lock<std::mutex> lock(Mutex);
        if (!Changed.wait_for(lock, Patience, [this] { return Ended; })) {
            ADD_FAILURE() << "the test service did not end";
            return 0xFFFFFFFF;
        }
        EXPECT_EQ("", Errors);
        return Code;
    }

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Ended = false;
    uint32_t Code = 0xFFFFFFFF;
    std::string Errors;
    pid_t Pid = 0;
};

/// The error output of a child that wrote nothing but its process id and then the text.
inline std::string afterPid(const std::string& error) {
    const size_t end = error.find('\n');
    return end == std::string::npos ? error : error.substr(end + 1);
}

/// The status log's records as "state win32exit specificexit"; each record's process must be pid.
inline std::vector<std::string> statusRecords(const TestPlatformRoot& root, pid_t pid) {
    std::vector<std::string> records;
    std::istringstream lines(root.read("SDMtest.status.log"));
    unsigned state = 0;
    long long recordPid = 0;
    unsigned long long startTime = 0;
    unsigned long long win32Exit = 0;
    unsigned long long specificExit = 0;
    while (lines >> state >> recordPid >> startTime >> win32Exit >> specificExit) {
        EXPECT_EQ(pid, recordPid);
        records.push_back(std::to_string(state) + " " + std::to_string(win32Exit) + " " +
                          std::to_string(specificExit));
    }
    return records;
}

/// A datagram socket standing in for systemd's notification socket: a path, or with a leading "@"
/// a name in the abstract namespace, as NOTIFY_SOCKET writes them.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : Path(path) {
        Descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address;
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        EXPECT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
        socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
        if (path[0] == '@') {
            address.sun_path[0] = 0;
        } else {
            ++length;
        }
        EXPECT_EQ(0, ::bind(Descriptor, reinterpret_cast<sockaddr*>(&address), length));
    }
    ~NotifySocket() { ::close(Descriptor); }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    /// The next message; empty when none came in time.
    std::string receive() {
        pollfd ready = {Descriptor, POLLIN, 0};
        const int waitMilliseconds = static_cast<int>(std::chrono::milliseconds(Patience).count());
        if (::poll(&ready, 1, waitMilliseconds) != 1) {
            return std::string();
        }
        char buffer[4096];
        const ssize_t got = ::recv(Descriptor, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
    }
    /// Whether a message is waiting now.
    bool hasMessage() {
        pollfd ready = {Descriptor, POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    }

    const std::string Path;

private:
    int Descriptor = -1;
};

} // namespace SDMserverTest
