// TestLoopback.h - plain POSIX sockets on 127.0.0.1 that tests use as the other side.
#pragma once

#include "TestFreePort.h"

#include <arpa/inet.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

/// The loopback address with the port.
inline sockaddr_in loopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

/// A plain listening socket on the loopback address and the given port (0: one the system
/// chooses), as another program holding it would have; -1 when the port cannot be had.
inline int holdLocalPort(uint16_t port) {
    const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopbackAddress(port);
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(descriptor, 16) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

/// A plain listening socket on the loopback address, on a port the system chooses; the port goes
/// to *port.
inline int listenLocal(uint16_t* port) {
    const int descriptor = holdLocalPort(0);
    EXPECT_GE(descriptor, 0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return descriptor;
}

/// A plain blocking connection to the loopback port.
inline int connectLocal(uint16_t port) {
    const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopbackAddress(port);
    EXPECT_EQ(0, connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    return descriptor;
}

/// Whether a connection to the loopback port is taken just now.
inline bool listensOn(uint16_t port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopbackAddress(port);
    const bool connected = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(descriptor);
    return connected;
}

/// Everything the peer sends on the connection until it closes, or until seconds pass without a
/// byte; *closed (when given) tells whether it closed.
inline std::string receiveUntilClosed(int socket, bool* closed = nullptr, int seconds = 10) {
    const timeval limit{seconds, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string got;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0) {
            if (closed != nullptr) {
                *closed = count == 0;
            }
            return got;
        }
        got.append(buffer, static_cast<size_t>(count));
    }
}
