// TEMtestServer.h - a fixture that runs the real web server on 127.0.0.1 over a copy of the
// test documents and asks it with curl.
#pragma once

#include "TEMtestLogs.h"
#include "TEMtestRenderers.h"
#include "TEMwebServer.h"
#include "TestExecutableDirectory.h"
#include "TestLoopback.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>

// One answer as curl saw it.
struct Answer {
    int status = 0;
    mutable std::map<std::string, std::string> headers;
    std::string body;
    std::string head;
};

/// Waits up to 20 s until the condition holds.
template <class Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class TEMtestServer : public ::testing::Test {
protected:
    void SetUp() override {
        TEMregisterTestRenderers();
        std::filesystem::copy(TEM_TEST_DOCUMENTS, Base.path(), std::filesystem::copy_options::recursive);
    }

    // Starts the server on the test's pages; extra attributes go into its configuration.
    void start(const std::string& attributes = "") {
        Port = freeLocalPort();
        const std::string file = Base.write(
            "WebServerConfiguration.xml",
            "<?xml version=\"1.0\"?>\n<TEMwebServerConfiguration Port=\"" + std::to_string(Port) +
                "\" DocumentsDirectory=\"web\" ServerDocumentsDirectory=\"server\" LogDirectory=\"logs\" "
                "AccessLogging=\"true\" ErrorLogging=\"true\" " +
                attributes + "/>\n");
        Server.reset(new TEMwebServer);
        Server->start(file.c_str(), Base.path().c_str());
    }

    // What curl gets for the path (sent as it stands) with the further options.
    Answer ask(const std::string& path, const std::string& options = "") {
        const std::string command = "curl -s -i --path-as-is -m 10 " + options +
                                    " 'http://127.0.0.1:" + std::to_string(Port) + path + "'";
        Answer answer;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return answer;
        }
        std::string output;
        char buffer[4096];
        for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, count);
        }
        ::pclose(pipe);
        const size_t end = output.find("\r\n\r\n");
        if (end == std::string::npos) {
            return answer;
        }
        answer.head = output.substr(0, end + 2);
        answer.body = output.substr(end + 4);
        answer.status = std::atoi(answer.head.c_str() + answer.head.find(' ') + 1);
        for (size_t line = answer.head.find("\r\n") + 2; line < answer.head.size();) {
            const size_t next = answer.head.find("\r\n", line);
            const std::string text = answer.head.substr(line, next - line);
            answer.headers[text.substr(0, text.find(": "))] = text.substr(text.find(": ") + 2);
            line = next + 2;
        }
        return answer;
    }

    std::string log(const std::string& prefix) { return Base.read("logs/" + todaysLog(prefix)); }
    // The logs once the server has shut down.
    void stop() { Server.reset(); }

    TestExecutableDirectory Base;
    std::unique_ptr<TEMwebServer> Server;
    uint16_t Port = 0;
};
