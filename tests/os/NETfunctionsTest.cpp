// Tests of the socket layer's start-up, its error check and the host and address look-ups.
#include "NETfunctions.h"

#include "COLerror.h"
#include "NETexception.h"

#include "PLTerror.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

// Checks the helper functions around sockets one by one: the result check that turns a failed call
// into a NETexception, start-up and clean-up, and the look-ups between names, dotted texts and
// addresses. Addresses are passed as 32-bit numbers in network byte order, hence htonl around the
// constants. The error checks set the thread's last error first, because that is where the
// functions read it.
TEST(NETfunctions, CheckResultLetsSuccessAndWouldBlockPass) {
    NETcheckResult(nullptr, NETexception::Bind, 0);
    // 10035 means the call would block: a result of -1 with it is no failure and must not throw.
    PLTsetLastError(10035);
    NETcheckResult(nullptr, NETexception::Bind, -1);
    PLTsetLastError(10048);
    try {
        NETcheckResult(nullptr, NETexception::Bind, -1);
        ADD_FAILURE() << "no error thrown";
    } catch (NETexception& error) {
        EXPECT_EQ(13u, error.operation());
        EXPECT_EQ(10048u, error.Code());
    }
}

TEST(NETfunctions, StartupAndCleanup) {
    NETstartup();
    NETcleanup();
}

TEST(NETfunctions, DottedAddressesAreToldFromNames) {
    // Short forms count as dotted, so "127.1" is accepted, while five parts are too many.
    const struct {
        const char* Host;
        bool Dotted;
    } cases[] = {
        {"127.0.0.1", true},        {"10.20.30.40", true}, {"127.1", true},
        {"255.255.255.255", false}, // cannot be told from a failure
        {"localhost", false},       {"", false},           {"1.2.3.4.5", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Dotted, NETisDottedAddress(c.Host)) << c.Host;
    }
}

TEST(NETfunctions, HostToAddress) {
    // Byte by byte, 0x0A141E28 is 10, 20, 30, 40.
    EXPECT_EQ(htonl(0x0A141E28), NEThostToAddress("10.20.30.40"));
    EXPECT_EQ(htonl(0x7F000001), NEThostToAddress("localhost"));
    try {
        NEThostToAddress("no such host");
        ADD_FAILURE() << "no error thrown";
    } catch (COLerror& error) {
        EXPECT_STREQ("Could not resolve hostname no such host", error.Description());
        EXPECT_EQ(0x80000100u, error.Code());
    }
}

TEST(NETfunctions, AddressToStringAndHostName) {
    EXPECT_STREQ("10.20.30.40", NETaddressToString(htonl(0x0A141E28)).c_str());
    EXPECT_STREQ("localhost", NETaddressToHostName(htonl(0x7F000001)).c_str());
    // 192.0.2.1 is kept for documentation: it has no name.
    try {
        NETaddressToHostName(htonl(0xC0000201));
        ADD_FAILURE() << "no error thrown";
    } catch (COLerror& error) {
        EXPECT_STREQ("Could not resolve IP Address 192.0.2.1", error.Description());
        EXPECT_EQ(0x80000101u, error.Code());
    }
}

TEST(NETfunctions, TheLocalMachinesNameAndAddress) {
    EXPECT_NE(0u, NETlocalHostName().size());
    EXPECT_TRUE(NETisDottedAddress(NETlocalAddress()));
}

TEST(NETfunctions, LastErrorIsTheLastSocketErrorOfTheCallingThread) {
    PLTsetLastError(10061);
    EXPECT_EQ(10061u, NETlastError());
}

} // namespace
