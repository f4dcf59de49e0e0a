// KOVAtestLog.h - what the service-log tests share: an executable's directory of their own, the
// clock at a fixed moment, and a record of the entries handed to the error mailer.
#pragma once

#include "COLdateTime.h"
#include "COLsink.h"
#include "KOVAclock.h"
#include "KOVAlog.h"
#include "TestExecutableDirectory.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

/// The error entries the log handed on, in order.
class KOVAtestMailbox {
public:
    static void receive(const COLstring& entry) {
        std::lock_guard<std::mutex> lock(mutex());
        entries().emplace_back(entry.c_str(), entry.size());
    }
    static std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex());
        std::vector<std::string> taken;
        taken.swap(entries());
        return taken;
    }

private:
    static std::mutex& mutex() {
        static std::mutex Mutex;
        return Mutex;
    }
    static std::vector<std::string>& entries() {
        static std::vector<std::string> Entries;
        return Entries;
    }
};

/// Counts flushes, keeps the bytes.
class KOVAtestSink : public COLsink {
public:
    uint32_t write(const void* data, uint32_t count) override {
        Text.append(static_cast<const char*>(data), count);
        ++Writes;
        return count;
    }
    void flush() override { ++Flushes; }

    std::string Text;
    int Writes = 0;
    int Flushes = 0;
};

/// Attaches a stream to the log for a test (every stream attached must be detached before it
/// dies); the fixture detaches whatever is left at its end.
class KOVAlogFixture : public testing::Test {
protected:
    void SetUp() override {
        KOVAclock::set(COLdateTime(2008, 1, 22, 16, 42, 25));
        KOVAlog::instance().detach();
        KOVAlog::instance().setLevel(3);
        KOVAlog::setErrorHandler(&KOVAtestMailbox::receive);
        KOVAtestMailbox::take();
    }
    void TearDown() override {
        KOVAlog::instance().detach();
        KOVAlog::instance().setLevel(3);
        KOVAlog::setErrorHandler(nullptr);
        KOVAclock::useSystemTime();
    }

    /// The header of an entry written now by this thread, without its line end.
    static std::string header(const char* time = "Tuesday, January 22nd, 2008 @ 04:42:25 PM") {
        return std::string("[") + time + " TID:" + std::to_string(::gettid()) + "]";
    }

    TestExecutableDirectory Directory;
};
