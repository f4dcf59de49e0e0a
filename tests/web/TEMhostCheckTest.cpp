// TEMhostCheckTest.cpp - a request whose "Host" names a site the server does not serve is refused
// before its path is mapped, so a name pointed at 127.0.0.1 (DNS rebinding) reads no page. Only
// exactly a host and an optional port pass: nothing that an address parser would read leniently,
// and never two "Host" headers.
#include "TEMtestServer.h"

#include <sys/time.h>

namespace {

class TEMhostCheckThreads : public TEMtestServer {
protected:
    /// The status of the answer to a GET of the path whose head holds the header lines as they
    /// stand (each ending in CR LF), sent over a plain socket; 0 when none came within 10 s.
    int rawStatus(const std::string& path, const std::string& headerLines) {
        const int socket = connectLocal(Port);
        timeval timeout{10, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const std::string request =
            "GET " + path + " HTTP/1.1\r\n" + headerLines + "Connection: close\r\n\r\n";
        EXPECT_EQ(static_cast<ssize_t>(request.size()), ::send(socket, request.data(), request.size(), 0));
        std::string answer;
        char buffer[4096];
        for (ssize_t count; answer.find("\r\n") == std::string::npos &&
                            (count = ::recv(socket, buffer, sizeof buffer, 0)) > 0;) {
            answer.append(buffer, static_cast<size_t>(count));
        }
        ::close(socket);
        return answer.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(answer.c_str() + 9) : 0;
    }
};

TEST_F(TEMhostCheckThreads, OnlyAddressesLocalhostAndListedNamesAreServed) {
    start("HostNames=\" kova.example.org ,Bridge.Local\"");
    const std::string port = std::to_string(Port);
    const struct {
        std::string host; // the Host header curl sends; "-" sends none
        int status;
    } cases[] = {
        {"127.0.0.1:" + port, 200},
        {"localhost", 200},
        {"localhost:8181", 200},
        {"LocalHost:" + port, 200},
        {"[::1]:8181", 200},
        {"[::1]:" + port, 200},
        {"kova.example.org:" + port, 200},
        {"BRIDGE.local", 200}, // case does not count
        {"0.0.0.0", 200},
        {"255.255.255.255:65535", 200},
        {"-", 200},
        {"evil.example:" + port, 400},
        {"kova.example.org.evil.example", 400},
        {"localhost.evil.example", 400},
        // What the address parser reads leniently.
        {"127.0.0.1 evil.example", 400},
        {"127.0.0.1 evil.example:" + port, 400},
        {"127.1", 400},
        {"0x7f000001", 400},
        {"2130706433", 400},
        {"127.0.0.01", 400},
        {"0127.0.0.1:" + port, 400},
        {"256.0.0.1", 400},
        {"127.0.0.1.", 400},
        {"localhost:818100", 400},
        {"127.0.0.1:", 400},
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

TEST_F(TEMhostCheckThreads, TwoHostHeadersAreRefusedInEitherOrder) {
    start("HostNames=\"kova.example.org\"");
    const struct {
        const char* headers;
        int status;
    } cases[] = {
        {"Host: evil.example\r\nHost: localhost\r\n", 400},
        {"Host: localhost\r\nHost: evil.example\r\n", 400},
        {"Host: localhost\r\nHost: localhost\r\n", 400},
        {"Host: evil.example\r\nhost: localhost\r\n", 400},
        {"HOST: localhost\r\nhost: kova.example.org\r\n", 400},
        {"Host: \r\n", 400},
        {"host: kova.example.org\r\n", 200},
        {"", 200}, // no Host at all, as before
    };
    // A page the worker renders, and a plain file that the network thread answers itself.
    for (const char* path : {"/index.html", "/plain.txt"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(path) + " " + c.headers);
            EXPECT_EQ(c.status, rawStatus(path, c.headers));
        }
    }
    stop();
    EXPECT_NE(log("ErrorLog").find("more than one Host header"), std::string::npos);
}

TEST_F(TEMhostCheckThreads, TheHostValueIsExactlyAHostAndAnOptionalPort) {
    start("HostNames=\"kova.example.org\"");
    const struct {
        const char* host;
        bool served;
    } cases[] = {
        {"10.1.2.3", true},
        {"10.1.2.3:80", true},
        {"0.10.100.255", true},
        {"[fe80::1]", true},
        {"[::1]:8080", true},
        {"[::ffff:127.0.0.1]", true},
        {"kova.example.org:65535", true},
        {"kova.example.org:99999", true}, // five digits, whatever their value
        {"", false},
        {"kova.example.org:", false},
        {"kova.example.org:80x", false},
        {"kova.example.org:123456", false},
        {"kova.example.org:80:80", false},
        {" kova.example.org", false},
        {"kova.example.org ", false},
        {"10.1.2.3 ", false},
        {"10.1.2.3\t", false},
        {"10.1.2", false},
        {"10.1.2.3.4", false},
        {"10..2.3", false},
        {".10.2.3", false},
        {"10.1.2.", false},
        {"10.1.2.1000", false},
        {"10.1.2.300", false},
        {"10.1.2.00", false},
        {"10.1.2.+3", false},
        {"10.1.2.-3", false},
        {"0x0a.1.2.3", false},
        {"[::1", false},
        {"[]", false},
        {"[evil.example]", false},
        {"[::1]x", false},
        {"[::1]:", false},
        {"evil.example", false},
        {"kova.example", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Server->servesHost(c.host), c.served) << "'" << c.host << "'";
    }
}

} // namespace
