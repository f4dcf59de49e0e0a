// TestFreePortTest.cpp - the ports that tests hand to servers which listen later.
#include "TestFreePort.h"
#include "TestLoopback.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// The port that this process's next call would try first, after the given one.
int nextInSlice(int port) {
    const int slices = (testports::lowerEndOfOutgoingPorts() - testports::First) / testports::Slice;
    const int start = testports::First + (::getpid() % slices) * testports::Slice;
    return start + (port - start + 1) % testports::Slice;
}

int listenOn(uint32_t address, int port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(descriptor, 1) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

TEST(TestFreePort, PortsLieBelowTheOutgoingConnectionsPortsAndDoNotRepeatWithinASlice) {
    const int lower = testports::lowerEndOfOutgoingPorts();
    ASSERT_GT(lower - testports::First, testports::Slice) << "no room below the range on this machine";
    std::set<uint16_t> seen;
    for (int i = 0; i < 200; ++i) {
        const uint16_t port = freeLocalPort();
        ASSERT_GE(port, testports::First);
        ASSERT_LT(port, lower);
        seen.insert(port);
    }
    EXPECT_EQ(200u, seen.size());
}

TEST(TestFreePort, APortThatAServerHoldsIsPassedOver) {
    // On the loopback address alone and on every address: a server that listens on every
    // address could bind neither.
    for (const uint32_t address : {INADDR_LOOPBACK, INADDR_ANY}) {
        SCOPED_TRACE(address);
        const int held = nextInSlice(freeLocalPort());
        const int server = listenOn(address, held);
        ASSERT_NE(-1, server) << held;
        EXPECT_NE(held, freeLocalPort());
        ::close(server);
    }
}
