// LLPtestSupport.h - scripted LLP peers for the framing and client tests.
#pragma once

#include "NETtestConnection.h"

#include <string>

/// One LLP frame around the message.
inline std::string llpFrame(const std::string& message) { return "\x0b" + message + "\x1c\x0d"; }

/// Writes all the bytes to a plain socket.
inline bool writePlain(int descriptor, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t done = ::send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (done <= 0) {
            return false;
        }
        sent += done;
    }
    return true;
}

/// Reads one frame within 10 s and returns its message; "<none>" when none came whole.
inline std::string readFrame(int descriptor) {
    std::string bytes;
    for (;;) {
        const size_t end = bytes.find("\x1c\x0d");
        if (end != std::string::npos) {
            return bytes.size() > 0 && bytes[0] == '\x0b' ? bytes.substr(1, end - 1) : "<bad frame>";
        }
        pollfd wait{descriptor, POLLIN, 0};
        char byte;
        if (poll(&wait, 1, 10000) != 1 || ::read(descriptor, &byte, 1) != 1) {
            return "<none>";
        }
        bytes += byte;
    }
}
