// TestFreePort.h - ports for servers that a test starts and that listen later.
//
// A port that the system picks for a bind to port 0 lies in the range it also hands to outgoing
// connections as their own ports, so on a busy machine another program may hold it by the time
// the server listens. These ports lie below that range instead, in a slice of their own for each
// process (tests run side by side), and each is probed with a bind first. The python suites pick
// theirs the same way (loopback_ports.py), so the two kinds keep apart too.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testports {

constexpr int First = 1024; // below it a server needs privileges
constexpr int Slice = 256;  // ports a process hands out before it wraps round in its own slice

inline int lowerEndOfOutgoingPorts() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int lower = 0;
    return range >> lower ? lower : 32768; // the kernel's default
}

/// Whether a server could bind the port on every address just now.
inline bool bindable(int port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // As the servers bind: a port whose old connections linger in TIME_WAIT is free to them.
    const int on = 1;
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return bound;
}

/// A port the system chooses, for a machine without room below its outgoing connections' ports.
inline uint16_t systemChosenPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

} // namespace testports

/// A loopback port that nothing is bound to just now on any address: from this process's slice
/// below the ports of outgoing connections while that slice has one free, else from the rest of
/// that room. Safe to call from several threads; 0 when no port is free there.
inline uint16_t freeLocalPort() {
    using namespace testports;
    static std::mutex lock;
    static pid_t owner = 0;
    static int start = 0;
    static int offset = 0;
    static int slices = 0;
    std::lock_guard<std::mutex> guard(lock);
    if (owner != ::getpid()) { // a forked child takes a slice of its own
        owner = ::getpid();
        slices = (lowerEndOfOutgoingPorts() - First) / Slice;
        if (slices > 0) {
            // Processes started one after another get slices next to each other; the offset
            // inside keeps two processes that share a slice apart for a while.
            start = First + (owner % slices) * Slice;
            offset = (owner / slices) % Slice;
        }
    }
    if (slices < 1) {
        return systemChosenPort();
    }
    for (int i = 0; i < Slice; ++i) {
        const int port = start + (offset + i) % Slice;
        if (bindable(port)) {
            offset = (offset + i + 1) % Slice;
            return static_cast<uint16_t>(port);
        }
    }
    for (int port = First; port < First + slices * Slice; ++port) {
        if ((port < start || port >= start + Slice) && bindable(port)) {
            return static_cast<uint16_t>(port);
        }
    }
    return 0;
}
