// The clean-up thread against KOVA MS's test double: processed descriptors, the sender's incoming
// files and KOVA MS's daily logs.
#include "COLlocker.h"
#include "COLostream.h"
#include "Configuration.h"
#include "KOVAcleanUpThread.h"
#include "KOVAmsConfiguration.h"
#include "KOVAmsTestDouble.h"
#include "KOVAtestLog.h"
#include "KOVAunclaimedAcknowledgements.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREtypeLock.h"
#include "TestWatchedSink.h"
#include "fileDescriptor.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

/// Polls until the condition holds; false when 10 s pass first.
bool waitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

/// A watched sink that throws at its first writes, as a log on a full disk does.
class FailingSink : public WatchedSink {
public:
    uint32_t write(const void* data, uint32_t count) override {
        if (FailuresLeft > 0) {
            --FailuresLeft;
            ++Failed;
            if (ThrowsColError) {
                throw COLerror("No space left on device", 28);
            }
            throw std::runtime_error("no space");
        }
        return WatchedSink::write(data, count);
    }

    std::atomic<int> FailuresLeft{0};
    std::atomic<int> Failed{0};
    bool ThrowsColError = true;
};

struct FreshRegistry {
    FreshRegistry() { TREnamespace::shutdown(); }
    ~FreshRegistry() { TREnamespace::shutdown(); }
};

class KOVAcleanUpThreads : public KOVAlogFixture {
protected:
    void SetUp() override {
        KOVAlogFixture::SetUp();
        Directory.write("Installation.conf", "DefaultKeyStorePassword=mossfern\n"
                                             "DefaultServiceKey=k7w4q9\n"
                                             "DefaultServiceSeed=740385617294058316927340\n");
        {
            COLlocker lock(KOVAconfigurationLock());
            Configuration.initialize(Root.instance());
            Configuration.setDefaults();
        }
        Kovams = std::make_unique<KOVAmsTestDouble>(Configuration, Directory);
        for (const std::string& directory :
             {Kovams->outgoingDirectory(), Kovams->processedDirectory(), Kovams->senderIncomingDirectory(),
              Kovams->logDirectory(KOVAmsTestDouble::Sender),
              Kovams->logDirectory(KOVAmsTestDouble::Receiver)}) {
            std::filesystem::create_directories(directory);
        }
        KOVAlog::instance().attach(Stream);
    }
    void TearDown() override {
        Thread.reset();
        KOVAlogFixture::TearDown();
    }

    void start() {
        Thread = std::make_unique<KOVAcleanUpThread>(&Configuration);
        Thread->start();
    }
    /// Stops the thread and gives the service log's text.
    std::string stop() {
        Thread->stop();
        return Sink.text();
    }
    /// Waits until the service log holds the text at or after from.
    bool logged(const std::string& text, size_t from = 0) {
        for (int i = 0; i < 3000; ++i) {
            if (Sink.text().find(text, from) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    /// A descriptor in the processed directory, as KOVA MS leaves it; returns its path.
    std::string processed(const std::string& name, const std::string& payloadFile) {
        const std::string path = Kovams->processedDirectory() + name;
        COLlocker lock(TREtypeLock());
        TRErootInstance root;
        fileDescriptor descriptor;
        descriptor.initialize(root.instance());
        descriptor.setRecordId(7);
        descriptor.setPayloadFile(payloadFile.c_str());
        descriptor.save(path.c_str());
        return path;
    }
    /// A payload in the outgoing directory; returns its path.
    std::string payload(const std::string& name) {
        return Directory.write("sender/outgoing/" + name, "MSH|^~\\&|A\r");
    }
    std::string logPath(KOVAmsTestDouble::ESide side) const {
        return Kovams->logFilePath(side, KOVAclock::now());
    }

    FreshRegistry Registry;
    TRErootInstance Root;
    KOVAmsConfiguration Configuration;
    std::unique_ptr<KOVAmsTestDouble> Kovams;
    FailingSink Sink;
    COLostream Stream{Sink};
    std::unique_ptr<KOVAcleanUpThread> Thread;
};

TEST_F(KOVAcleanUpThreads, ProcessedDescriptorGoesWithItsPayload) {
    const std::string sent = payload("CPA.7");
    const std::string descriptor = processed("CPA.7.xml", sent);
    const std::string orphan = processed("CPA.8.xml", Kovams->outgoingDirectory() + "CPA.8");
    const std::string empty = Directory.write("sender/processed/CPA.9.xml", "");
    start();
    ASSERT_TRUE(waitUntil([&] { return !exists(descriptor) && !exists(orphan); }));
    const std::string log = stop();
    EXPECT_FALSE(exists(sent));
    EXPECT_TRUE(exists(empty)); // KOVA MS may still be writing it
    EXPECT_EQ(1u, occurrences(log, "\r\nClean up: Removing the outgoing file: " + sent + "\r\n"));
    EXPECT_EQ(1u, occurrences(log, "\r\nClean up: Removing the processed file: " + descriptor + "\r\n"));
    EXPECT_EQ(1u, occurrences(log, "\r\nClean up: Removing the processed file: " + orphan + "\r\n"));
    EXPECT_EQ(1u, occurrences(log, "Removing the outgoing file")) << log;
    EXPECT_EQ(1u, occurrences(log, "Clean up: Starting.")) << log;
    EXPECT_EQ(1u, occurrences(log, "Clean up: Stopping.")) << log;
    EXPECT_TRUE(KOVAtestMailbox::take().empty());
}

TEST_F(KOVAcleanUpThreads, PayloadOutsideTheOutgoingDirectoryStays) {
    const std::string precious = Directory.write("precious.txt", "keep");
    const std::string subdirectory = Directory.makeDir("sender/outgoing/nested");
    const std::string cases[] = {
        precious,
        Kovams->outgoingDirectory() + "../../precious.txt",
        Kovams->outgoingDirectory() + "nested",
        "",
    };
    std::vector<std::string> descriptors;
    for (size_t i = 0; i < std::size(cases); ++i) {
        descriptors.push_back(processed("CPA." + std::to_string(i) + ".xml", cases[i]));
    }
    start();
    ASSERT_TRUE(waitUntil([&] {
        for (const std::string& path : descriptors) {
            if (exists(path)) {
                return false;
            }
        }
        return true;
    }));
    const std::string log = stop();
    EXPECT_TRUE(exists(precious));
    EXPECT_TRUE(exists(subdirectory));
    for (const std::string& path : cases) {
        EXPECT_EQ(1u, occurrences(log, "\r\nClean up: The outgoing file " + path +
                                           " is not in the outgoing directory; only the processed file is "
                                           "removed.\r\n"))
            << path << log;
    }
    EXPECT_EQ(0u, occurrences(log, "Removing the outgoing file")) << log;
}

TEST_F(KOVAcleanUpThreads, MalformedDescriptorIsPassedOverAndLoggedOnce) {
    const std::string bad = Directory.write("sender/processed/A.xml", "<fileDescriptor><payloadFile>");
    const std::string first = processed("CPA.1.xml", payload("CPA.1"));
    start();
    ASSERT_TRUE(waitUntil([&] { return !exists(first); }));
    // A later pass takes the next one, and still passes the bad one over.
    const std::string second = processed("CPA.2.xml", payload("CPA.2"));
    ASSERT_TRUE(waitUntil([&] { return !exists(second); }));
    const std::string log = stop();
    EXPECT_TRUE(exists(bad));
    EXPECT_EQ(1u, occurrences(log, "\r\nClean up: Error removing the outgoing file:  or processed file: " +
                                       bad + ":\r\nxml error on line "))
        << log;
    EXPECT_EQ(1u, occurrences(log, "Error removing")) << log;
}

TEST_F(KOVAcleanUpThreads, IncomingDirectoryIsEmptiedOfFiles) {
    const std::string full = Directory.write("sender/incoming/a.txt", "data");
    const std::string empty = Directory.write("sender/incoming/b.txt", "");
    const std::string kept = Directory.makeDir("sender/incoming/sub");
    const std::string inside = Directory.write("sender/incoming/sub/c.txt", "data");
    start();
    ASSERT_TRUE(waitUntil([&] { return !exists(full) && !exists(empty); }));
    const std::string log = stop();
    EXPECT_TRUE(exists(kept));
    EXPECT_TRUE(exists(inside));
    EXPECT_EQ(1u, occurrences(log, "\r\nClean up: Removing the incoming file: " + full + "\r\n")) << log;
    EXPECT_EQ(1u, occurrences(log, "\r\nClean up: Removing the incoming file: " + empty + "\r\n")) << log;
}

TEST_F(KOVAcleanUpThreads, AnAcknowledgementThatNobodyWaitsForIsRemovedOnceItComes) {
    KOVAunclaimedAcknowledgements& unclaimed = KOVAunclaimedAcknowledgements::instance();
    const size_t before = unclaimed.size();
    std::filesystem::create_directories(Directory / "sender/filesend_acks");
    const std::string late = Directory / "sender/filesend_acks/Local.5.txt";
    unclaimed.add(late.c_str());
    start();
    // Passes that find nothing keep it listed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(before + 1, unclaimed.size());
    Directory.write("sender/filesend_acks/Local.5.txt", "<acknowledgement></acknowledgement>");
    ASSERT_TRUE(waitUntil([&] { return !exists(late); }));
    const std::string log = stop();
    EXPECT_EQ(before, unclaimed.size());
    EXPECT_EQ(1u, occurrences(log, "\r\nClean up: Removing the acknowledgement file that nobody waits for: " +
                                       late + "\r\n"))
        << log;
}

TEST_F(KOVAcleanUpThreads, SenderLogEntriesAreCopiedAtTheirLevels) {
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        // Each round on a log directory of its own making: no file, no remembered offset.
        const std::string directory = Kovams->logDirectory(KOVAmsTestDouble::Sender);
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        const size_t before = Sink.text().size();
        KOVAtestMailbox::take();
        KOVAlog::instance().setLevel(level);
        const std::string path = Kovams->writeLog(KOVAmsTestDouble::Sender,
                                                  {"<E>text 1", "text 2", "<I>text 3"}, KOVAclock::now());
        start();
        const std::string error = "KOVA MS Sender Error:\r\ntext 1\r\ntext 2";
        const std::string information = "]\r\nKOVA MS Sender Information:\r\ntext 3\r\n";
        ASSERT_TRUE(logged(error + "\r\n", before));
        if (level >= 2) {
            ASSERT_TRUE(logged(information, before));
        }
        const std::string log = stop().substr(before);
        // Today's file stays where KOVA MS writes it.
        EXPECT_TRUE(exists(path));
        EXPECT_FALSE(exists(path + ".tmp"));
        EXPECT_FALSE(exists(path + ".old"));
        EXPECT_EQ(1u, occurrences(log, "]\r\n" + error + "\r\n")) << log;
        EXPECT_EQ(level >= 2 ? 1u : 0u, occurrences(log, information)) << log;
        // The whole entry is mailed: its header (the clean-up thread's), LF, the copied text.
        const std::vector<std::string> mailed = KOVAtestMailbox::take();
        ASSERT_EQ(1u, mailed.size());
        EXPECT_EQ(0u, mailed[0].find("[Tuesday, January 22nd, 2008 @ 04:42:25 PM TID:")) << mailed[0];
        EXPECT_EQ(mailed[0].size() - error.size() - 2, mailed[0].find("]\n" + error)) << mailed[0];
    }
}

TEST_F(KOVAcleanUpThreads, MarkCountsOnlyAtTheStartOfALine) {
    Kovams->writeLog(KOVAmsTestDouble::Receiver, {"<E>first", " <E>second", "x<I>third"}, KOVAclock::now());
    start();
    const std::string entry = "\r\nKOVA MS Receiver Error:\r\nfirst\r\n <E>second\r\nx<I>third\r\n";
    ASSERT_TRUE(logged(entry));
    const std::string log = stop();
    EXPECT_EQ(1u, occurrences(log, entry)) << log;
    EXPECT_EQ(1u, KOVAtestMailbox::take().size());
}

// A KOVA MS writer keeps today's log open and writes a line every 50 ms, one of them in two
// parts: every line reaches the service log once and whole, and every error entry is mailed.
TEST_F(KOVAcleanUpThreads, HeldOpenLogLosesNoLine) {
    const std::string path = logPath(KOVAmsTestDouble::Sender);
    FILE* writer = std::fopen(path.c_str(), "ab");
    ASSERT_NE(nullptr, writer);
    start();
    const int count = 100;
    const int split = 50;
    const auto entry = [](int line) {
        return "\r\nKOVA MS Sender Error:\r\nline " + std::to_string(line) + " of the held-open log\r\n";
    };
    for (int line = 0; line < count; ++line) {
        const std::string text = "<E>line " + std::to_string(line) + " of the held-open log\r\n";
        if (line == split) {
            std::fputs(text.substr(0, 10).c_str(), writer);
            std::fflush(writer);
            // The line before is written once a pass finds nothing more than the half line.
            ASSERT_TRUE(logged(entry(line - 1)));
            std::fputs(text.substr(10).c_str(), writer);
        } else {
            std::fputs(text.c_str(), writer);
        }
        std::fflush(writer);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(logged(entry(count - 1)));
    const std::string log = stop();
    std::fclose(writer);
    for (int line = 0; line < count; ++line) {
        EXPECT_EQ(1u, occurrences(log, entry(line))) << line << log;
    }
    EXPECT_EQ(static_cast<size_t>(count), occurrences(log, "KOVA MS Sender Error:")) << log;
    EXPECT_EQ(static_cast<size_t>(count), KOVAtestMailbox::take().size());
    EXPECT_TRUE(exists(path));
}

// An entry's continuation lines may come in a later pass than its first line: the entry is
// held back while the file grows, and goes to the service log whole.
TEST_F(KOVAcleanUpThreads, EntryIsWrittenWholeWhenItsLinesComeInParts) {
    const std::string path =
        Kovams->writeLog(KOVAmsTestDouble::Sender, {"<I>first", "<E>second"}, KOVAclock::now());
    start();
    ASSERT_TRUE(logged("\r\nKOVA MS Sender Information:\r\nfirst\r\n"));
    // Written from the first pass on, one line at a time, faster than the passes.
    for (int line = 0; line < 40; ++line) {
        Kovams->writeLog(KOVAmsTestDouble::Sender, {"  at frame " + std::to_string(line)}, KOVAclock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string whole = "\r\nKOVA MS Sender Error:\r\nsecond";
    for (int line = 0; line < 40; ++line) {
        whole += "\r\n  at frame " + std::to_string(line);
    }
    ASSERT_TRUE(logged(whole + "\r\n"));
    const std::string log = stop();
    EXPECT_EQ(1u, occurrences(log, "KOVA MS Sender Error:")) << log;
    EXPECT_EQ(1u, KOVAtestMailbox::take().size());
    EXPECT_TRUE(exists(path));
}

// Once the day has turned, the rest of the earlier day's file is read, and the file goes (or
// stays as ".old" when it began with lines without a mark, unless that name is taken).
TEST_F(KOVAcleanUpThreads, EarlierDaysFileIsReadThroughAndRemoved) {
    struct Case {
        const char* Name;
        std::vector<std::string> Lines;
        const char* OldBefore; // a ".old" file there already, or null
        const char* OldAfter;  // the ".old" file afterwards, or null when there is none
        bool RenameFails;
    };
    const Case cases[] = {
        {"marked", {"<I>one"}, nullptr, nullptr, false},
        {"unmarked first line", {"no mark", "<I>one"}, nullptr, "no mark\r\n<I>one\r\n<I>two\r\nlast", false},
        // The rename fails, and the file goes anyway: its entries were copied.
        {"old name taken", {"no mark", "<I>one"}, "earlier", "earlier", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.Name);
        KOVAclock::set(COLdateTime(2008, 1, 22, 16, 42, 25));
        const std::string directory = Kovams->logDirectory(KOVAmsTestDouble::Receiver);
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        const size_t before = Sink.text().size();
        const std::string path = Kovams->writeLog(KOVAmsTestDouble::Receiver, row.Lines, KOVAclock::now());
        const std::string relative = path.substr(Directory.path().size() + 1);
        if (row.OldBefore) {
            Directory.write(relative + ".old", row.OldBefore);
        }
        start();
        ASSERT_TRUE(logged("\r\nKOVA MS Receiver Information:\r\none\r\n", before));
        // Written after the last pass of the day: still read, the last line without its end too.
        Kovams->writeLog(KOVAmsTestDouble::Receiver, {"<I>two"}, KOVAclock::now());
        std::ofstream(path, std::ios::app | std::ios::binary) << "last";
        KOVAclock::set(COLdateTime(2008, 1, 23, 0, 0, 1));
        const std::string today =
            Kovams->writeLog(KOVAmsTestDouble::Receiver, {"<I>three"}, KOVAclock::now());
        ASSERT_TRUE(logged("\r\nKOVA MS Receiver Information:\r\nthree\r\n", before));
        const std::string log = stop().substr(before);
        EXPECT_FALSE(exists(path));
        EXPECT_FALSE(exists(path + ".tmp"));
        EXPECT_TRUE(exists(today));
        if (row.OldAfter) {
            EXPECT_EQ(row.OldAfter, Directory.read(relative + ".old"));
        } else {
            EXPECT_FALSE(exists(path + ".old"));
        }
        EXPECT_EQ(row.RenameFails ? 1u : 0u,
                  occurrences(log, "\r\nClean up: Error getting the KOVA MS Receiver logs:\r\n::rename '" +
                                       path + ".tmp' to '" + path + ".old' failed"))
            << log;
        EXPECT_EQ(1u, occurrences(log, "\r\nKOVA MS Receiver Information:\r\none\r\n")) << log;
        EXPECT_EQ(1u, occurrences(log, "\r\nKOVA MS Receiver Information:\r\ntwo\r\nlast\r\n")) << log;
        EXPECT_EQ(0u, occurrences(log, "no mark")) << log;
    }
}

// How far today's file was read outlives the thread: a new run reads only what came since,
// unless the file is now shorter than that (a new file under the name), which is read whole.
TEST_F(KOVAcleanUpThreads, NextRunGoesOnWhereTheLastStopped) {
    struct Case {
        const char* Name;
        bool Replaced;
    };
    for (const Case& row : {Case{"appended", false}, Case{"replaced", true}}) {
        SCOPED_TRACE(row.Name);
        const std::string directory = Kovams->logDirectory(KOVAmsTestDouble::Sender);
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        const size_t before = Sink.text().size();
        const std::string path =
            Kovams->writeLog(KOVAmsTestDouble::Sender,
                             {"<I>a long first entry of the first run", "<I>second"}, KOVAclock::now());
        start();
        ASSERT_TRUE(logged("\r\nKOVA MS Sender Information:\r\nsecond\r\n", before));
        stop();
        if (row.Replaced) {
            std::filesystem::remove(path);
        }
        Kovams->writeLog(KOVAmsTestDouble::Sender, {"<I>third"}, KOVAclock::now());
        start();
        ASSERT_TRUE(logged("\r\nKOVA MS Sender Information:\r\nthird\r\n", before));
        const std::string log = stop().substr(before);
        EXPECT_EQ(1u, occurrences(log, "a long first entry")) << log;
        EXPECT_EQ(1u, occurrences(log, "Information:\r\nsecond\r\n")) << log;
        EXPECT_EQ(1u, occurrences(log, "Information:\r\nthird\r\n")) << log;
    }
}

TEST_F(KOVAcleanUpThreads, LeftoverTmpIsImportedFirst) {
    const std::string path = logPath(KOVAmsTestDouble::Sender);
    Directory.write(path.substr(Directory.path().size() + 1) + ".tmp", "<I>left over\r\n");
    Kovams->writeLog(KOVAmsTestDouble::Sender, {"<I>new"}, KOVAclock::now());
    start();
    ASSERT_TRUE(logged("KOVA MS Sender Information:\r\nnew\r\n"));
    ASSERT_TRUE(waitUntil([&] { return !exists(path + ".tmp"); }));
    const std::string log = stop();
    const size_t leftOver = log.find("KOVA MS Sender Information:\r\nleft over\r\n");
    const size_t fresh = log.find("KOVA MS Sender Information:\r\nnew\r\n");
    ASSERT_NE(std::string::npos, leftOver) << log;
    ASSERT_NE(std::string::npos, fresh) << log;
    EXPECT_LT(leftOver, fresh);
}

TEST_F(KOVAcleanUpThreads, AfterMidnightOnlyTheNewDayIsRead) {
    const COLdateTime yesterday = KOVAclock::now();
    const std::string old = Kovams->writeLog(KOVAmsTestDouble::Sender, {"<I>yesterday"}, yesterday);
    KOVAclock::set(COLdateTime(2008, 1, 23, 0, 0, 1));
    Kovams->writeLog(KOVAmsTestDouble::Sender, {"<I>today"}, KOVAclock::now());
    start();
    ASSERT_TRUE(logged("Information:\r\ntoday\r\n"));
    const std::string log = stop();
    // A file of an earlier day that this harvest never began is not its to read or remove.
    EXPECT_TRUE(exists(old));
    EXPECT_EQ(1u, occurrences(log, "today")) << log;
    EXPECT_EQ(0u, occurrences(log, "yesterday")) << log;
}

// A log whose sink throws, as a full disk does, stops no pass: the thread goes on removing files
// and writes again once the sink takes entries.
TEST_F(KOVAcleanUpThreads, RunGoesOnAfterAnException) {
    for (bool colError : {true, false}) {
        SCOPED_TRACE(colError);
        Sink.ThrowsColError = colError;
        Sink.Failed = 0;
        Sink.FailuresLeft = 1000000;
        const size_t before = Sink.text().size();
        const std::string first = Directory.write("sender/incoming/first.txt", "data");
        start();
        // "Starting." and the removal's entry: the log swallows what its sink throws.
        ASSERT_TRUE(waitUntil([&] { return Sink.Failed >= 2 && !exists(first); }));
        Sink.FailuresLeft = 0;
        const std::string second = Directory.write("sender/incoming/second.txt", "data");
        ASSERT_TRUE(waitUntil([&] { return !exists(second); }));
        ASSERT_TRUE(logged("Clean up: Removing the incoming file: " + second, before));
        const std::string log = stop().substr(before);
        EXPECT_FALSE(exists(first));
        EXPECT_EQ(1u, occurrences(log, "Clean up: Stopping.")) << log;
    }
}

TEST_F(KOVAcleanUpThreads, StopWakesTheThreadFromItsWait) {
    const std::string incoming = Directory.write("sender/incoming/a.txt", "data");
    start();
    ASSERT_TRUE(waitUntil([&] { return !exists(incoming); }));
    // The pass is over: the thread waits its 1,000 ms, and stop cuts the wait short.
    const auto begin = std::chrono::steady_clock::now();
    const std::string log = stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));
    EXPECT_EQ(1u, occurrences(log, "Clean up: Stopping.")) << log;
}

} // namespace
