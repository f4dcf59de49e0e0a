// TestLoopback.h - plain POSIX sockets on 127.0.0.1 that tests use as the other side.
#pragma once

#include "TestFreePort.h"

#include <arpa/inet.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

/// A plain listening socket on the loopback address, on a port the system chooses; the port goes
/// to *port.
inline int listenLocal(uint16_t* port) {
    const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address));
    EXPECT_EQ(0, listen(descriptor, 16));
    socklen_t length = sizeof address;
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return descriptor;
}

/// A plain blocking connection to the loopback port.
inline int connectLocal(uint16_t port) {
    const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address));
    return descriptor;
}
