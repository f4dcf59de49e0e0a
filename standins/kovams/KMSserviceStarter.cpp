// KMSserviceStarter.cpp - starts a service's command as the service manager would.
#include "KMSserviceStarter.h"

#include "PLTservice.h"
#include "PLTserviceStop.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void complain(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// A datagram socket bound to a name of its own in the abstract namespace, with the senders'
// credentials attached to what it receives.
class NotifySocket {
public:
    NotifySocket() {
        Descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        if (Descriptor < 0 || ::setsockopt(Descriptor, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
            return;
        }
        Name = "@kova-net-" + std::to_string(::getpid());
        sockaddr_un address;
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, Name.data() + 1, Name.size() - 1);
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + Name.size());
        if (::bind(Descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            Name.clear();
        }
    }
    ~NotifySocket() {
        if (Descriptor >= 0) {
            ::close(Descriptor);
        }
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    /// The NOTIFY_SOCKET value; empty when the socket could not be made.
    const std::string& name() const { return Name; }

    /// Waits up to milliseconds for a message; true when one from pid said "READY=1".
    bool readyFrom(pid_t pid, int milliseconds) {
        pollfd ready = {Descriptor, POLLIN, 0};
        if (::poll(&ready, 1, milliseconds) != 1) {
            return false;
        }
        char buffer[4096];
        iovec part = {buffer, sizeof buffer - 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message;
        std::memset(&message, 0, sizeof message);
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(Descriptor, &message, MSG_CMSG_CLOEXEC);
        if (got <= 0) {
            return false;
        }
        const cmsghdr* header = CMSG_FIRSTHDR(&message);
        if (header == nullptr || header->cmsg_type != SCM_CREDENTIALS) {
            return false;
        }
        ucred sender;
        std::memcpy(&sender, CMSG_DATA(header), sizeof sender);
        const std::string text = "\n" + std::string(buffer, static_cast<size_t>(got)) + "\n";
        return sender.pid == pid && text.find("\nREADY=1\n") != std::string::npos;
    }

private:
    int Descriptor = -1;
    std::string Name;
};

// The caller's environment with the unit's variables and the notification socket put in.
std::vector<std::string> childEnvironment(const std::vector<std::string>& variables,
                                          const std::string& notify) {
    std::map<std::string, std::string> table;
    auto put = [&table](const std::string& entry) {
        const size_t equals = entry.find('=');
        if (equals != std::string::npos && equals > 0) {
            table[entry.substr(0, equals)] = entry;
        }
    };
    for (char** variable = environ; *variable != nullptr; ++variable) {
        put(*variable);
    }
    for (const std::string& variable : variables) {
        put(variable);
    }
    put("NOTIFY_SOCKET=" + notify);
    std::vector<std::string> entries;
    for (const auto& entry : table) {
        entries.push_back(entry.second);
    }
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(&text[0]);
    }
    result.push_back(nullptr);
    return result;
}

// Starts the child in a session of its own; 0 when it cannot be started.
pid_t spawn(std::vector<std::string> command, std::vector<std::string> environment,
            const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A caller that is itself a service's process must not hand that service's lock on: the new
    // service's processes are its own, as systemd starts a unit in a cgroup of its own.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const std::vector<char*> argv = pointers(command);
    const std::vector<char*> envp = pointers(environment);
    const int result = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        complain("Cannot run " + command[0] + ": " + std::strerror(result));
        return 0;
    }
    return pid;
}

} // namespace

bool KMSserviceStarter::start(const std::string& unit, const std::vector<std::string>& command,
                              const std::vector<std::string>& variables, const std::string& output,
                              int seconds) {
    NotifySocket notify;
    if (notify.name().empty()) {
        complain(std::string("Cannot make the notification socket: ") + std::strerror(errno));
        return false;
    }
    const pid_t child = spawn(command, childEnvironment(variables, notify.name()), output);
    if (child == 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (notify.readyFrom(child, 100)) {
            return true;
        }
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            // Whatever it started goes with it.
            PLTkillServiceProcesses(unit.c_str(), 0, 0);
            complain("The service's process ended before it was ready.");
            return false;
        }
    }
    uint64_t startTime = 0;
    PLTprocessStartTime(child, startTime);
    // The host and everything it started, as a stop's last resort ends them; before a word is
    // said, which may go nowhere.
    PLTkillServiceProcesses(unit.c_str(), child, startTime);
    ::waitpid(child, nullptr, 0);
    complain("The service did not report ready in time.");
    return false;
}
