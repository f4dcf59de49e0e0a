// TEMhostCheckTest.cpp - a request whose "Host" names a site the server does not serve is refused
// before its path is mapped, so a name pointed at 127.0.0.1 (DNS rebinding) reads no page.
#include "TEMtestServer.h"

namespace {

class TEMhostCheckThreads : public TEMtestServer {};

TEST_F(TEMhostCheckThreads, OnlyAddressesLocalhostAndListedNamesAreServed) {
    start("HostNames=\" kova.example.org ,Bridge.Local\"");
    const std::string port = std::to_string(Port);
    const struct {
        std::string host; // the Host header curl sends; "-" sends none
        int status;
    } cases[] = {
        {"127.0.0.1:" + port, 200},
        {"localhost", 200},
        {"LocalHost:" + port, 200},
        {"[::1]:" + port, 200},
        {"kova.example.org:" + port, 200},
        {"BRIDGE.local", 200}, // case does not count
        {"-", 200},
        {"evil.example:" + port, 400},
        {"kova.example.org.evil.example", 400},
        {"localhost.evil.example", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const Answer answer = ask("/index.html", c.host == "-" ? "-H 'Host:'" : "-H 'Host: " + c.host + "'");
        EXPECT_EQ(answer.status, c.status);
        if (c.status == 400) {
            EXPECT_NE(answer.body.find("400 Bad Request"), std::string::npos) << answer.body;
        }
    }
    stop();
    EXPECT_NE(log("ErrorLog").find("evil.example:" + port), std::string::npos);
}

TEST_F(TEMhostCheckThreads, TheHostValueIsReadWithoutItsPort) {
    start("HostNames=\"kova.example.org\"");
    const struct {
        const char* host;
        bool served;
    } cases[] = {
        {"", true},
        {"10.1.2.3", true},
        {"10.1.2.3:80", true},
        {"[fe80::1]", true},
        {"[::1]:8080", true},
        {"kova.example.org:65535", true},
        {"kova.example.org:", true},
        {"kova.example.org:80x", false},
        {"kova.example.org:123456", false},
        {"[::1", false},
        {"[]", false},
        {"[evil.example]", false},
        {"[::1]x", false},
        {"evil.example", false},
        {"kova.example", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Server->servesHost(c.host), c.served) << c.host;
    }
}

} // namespace
