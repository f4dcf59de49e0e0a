// The clean-up thread against KOVA MS's test double: processed descriptors, the sender's incoming
// files and KOVA MS's daily logs.
#include "COLlocker.h"
#include "COLostream.h"
#include "Configuration.h"
#include "KOVAcleanUpThread.h"
#include "KOVAmsConfiguration.h"
#include "KOVAmsTestDouble.h"
#include "KOVAtestLog.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREtypeLock.h"
#include "fileDescriptor.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// F_OK asks for existence alone, so directories count as well as files.
bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

/// Polls until the condition holds; false when 10 s pass first.
bool waitUntil(const std::function<bool()>& condition) {
    // 1000 rounds of 10 ms make the 10 s. The condition is tested before the first sleep, so one
    // that already holds costs no wait.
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
    // The search goes on one character after each hit, so overlapping hits count: "aa" is found
    // twice in "aaa". Two log entries that share the CRLF between them are thus both counted.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Shuts the type registry down before and after a test, so that types registered by one test do
// not reach the next.
struct FreshRegistry {
    FreshRegistry() { TREnamespace::shutdown(); }
    ~FreshRegistry() { TREnamespace::shutdown(); }
};

class KOVAcleanUpThreads : public KOVAlogFixture {
protected:
    void SetUp() override {
        // The base fixture goes first; the lines below write into its directory.
        KOVAlogFixture::SetUp();
        Directory.write("Installation.conf", "DefaultKeyStorePassword=mossfern\n"
                                             "DefaultServiceKey=k7w4q9\n"
                                             "DefaultServiceSeed=740385617294058316927340\n");
        {
            // Initialising and setting defaults happen under the configuration lock. The inner
            // block gives it back before the test double and the thread get the configuration.
            COLlocker lock(KOVAconfigurationLock());
            Configuration.initialize(Root.instance());
            Configuration.setDefaults();
        }
        Kovams = std::make_unique<KOVAmsTestDouble>(Configuration, Directory);
        // The double names these directories; they are created here because the tests put files
        // into them before the thread starts.
        for (const std::string& directory :
             {Kovams->outgoingDirectory(), Kovams->processedDirectory(), Kovams->senderIncomingDirectory(),
              Kovams->logDirectory(KOVAmsTestDouble::Sender),
              Kovams->logDirectory(KOVAmsTestDouble::Receiver)}) {
            std::filesystem::create_directories(directory);
        }
        // Service log entries go through Stream into Sink, where stop() picks up their text.
        KOVAlog::instance().attach(Stream);
    }
    void TearDown() override {
        // A failed ASSERT leaves a test before its stop(), so the thread object may still be
        // there. It has to go before the base fixture is torn down.
        Thread.reset();
        KOVAlogFixture::TearDown();
    }

    // Makes a new thread object on each call, so a test can run several rounds. Files meant for
    // the first pass must be in place before the call.
    void start() {
        Thread = std::make_unique<KOVAcleanUpThread>(&Configuration);
        Thread->start();
    }
    /// Stops the thread and gives the service log's text.
    std::string stop() {
        // The text is read after the thread has been stopped, so it includes the closing "Clean
        // up: Stopping." entry.
        Thread->stop();
        return Sink.Text;
    }

    /// A descriptor in the processed directory, as KOVA MS leaves it; returns its path.
    std::string processed(const std::string& name, const std::string& payloadFile) {
        // The directory name already ends in a separator, so the file name is simply appended.
        const std::string path = Kovams->processedDirectory() + name;
        // The type lock covers building and saving the descriptor, since a test may call this
        // while the clean-up thread runs. Being declared first, it is released last, after the
        // descriptor and its root are gone.
        COLlocker lock(TREtypeLock());
        TRErootInstance root;
        fileDescriptor descriptor;
        // The descriptor works on the root's instance and must be bound to it before the setters
        // are called.
        descriptor.initialize(root.instance());
        descriptor.setRecordId(7);
        descriptor.setPayloadFile(payloadFile.c_str());
        descriptor.save(path.c_str());
        return path;
    }
    /// A payload in the outgoing directory; returns its path.
    std::string payload(const std::string& name) {
        // The path is relative to the test's directory and lands in the double's outgoing
        // directory.
        return Directory.write("sender/outgoing/" + name, "MSH|^~\\&|A\r");
    }
    std::string logPath(KOVAmsTestDouble::ESide side) const {
        return Kovams->logFilePath(side, KOVAclock::now());
    }

    // Declared before the other members, so the registry is shut down before Root is made and
    // again after Root and the configuration are destroyed.
    FreshRegistry Registry;
    TRErootInstance Root;
    KOVAmsConfiguration Configuration;
    std::unique_ptr<KOVAmsTestDouble> Kovams;
    KOVAtestSink Sink;
    COLostream Stream{Sink};
    // Declared last and so destroyed first, before the configuration, the sink and the stream it
    // works with.
    std::unique_ptr<KOVAcleanUpThread> Thread;
};

TEST_F(KOVAcleanUpThreads, ProcessedDescriptorGoesWithItsPayload) {
    const std::string sent = payload("CPA.7");
    const std::string descriptor = processed("CPA.7.xml", sent);
    // Its payload is never written. The descriptor must go all the same.
    const std::string orphan = processed("CPA.8.xml", Kovams->outgoingDirectory() + "CPA.8");
    const std::string empty = Directory.write("sender/processed/CPA.9.xml", "");
    start();
    // The empty file is left out of the condition, as it is expected to stay.
    ASSERT_TRUE(waitUntil([&] { return !exists(descriptor) && !exists(orphan); }));
    const std::string log = stop();
    EXPECT_FALSE(exists(sent));
    EXPECT_TRUE(exists(empty)); // KOVA MS may still be writing it
    EXPECT_EQ(1u, occurrences(log, "\r\nClean up: Removing the outgoing file: " + sent + "\r\n"));
    EXPECT_EQ(1u, occurrences(log, "\r\nClean up: Removing the processed file: " + descriptor + "\r\n"));
    EXPECT_EQ(1u, occurrences(log, "\r\nClean up: Removing the processed file: " + orphan + "\r\n"));
    // Counts the message without a path: CPA.8 had no payload to remove, so the one hit belongs to
    // CPA.7.
    EXPECT_EQ(1u, occurrences(log, "Removing the outgoing file")) << log;
    EXPECT_EQ(1u, occurrences(log, "Clean up: Starting.")) << log;
    EXPECT_EQ(1u, occurrences(log, "Clean up: Stopping.")) << log;
    // Routine removals are logged but not mailed.
    EXPECT_TRUE(KOVAtestMailbox::take().empty());
}

TEST_F(KOVAcleanUpThreads, PayloadOutsideTheOutgoingDirectoryStays) {
    const std::string precious = Directory.write("precious.txt", "keep");
    const std::string subdirectory = Directory.makeDir("sender/outgoing/nested");
    // Four payload paths that must be refused: a file elsewhere, a path that begins with the
    // outgoing directory but climbs out through "..", a directory instead of a file, and no path
    // at all. A plain prefix comparison would let the second through.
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
        // The message repeats the path as the descriptor gave it, with ".." unresolved. For the
        // empty path, two blanks stand side by side.
        EXPECT_EQ(1u, occurrences(log, "\r\nClean up: The outgoing file " + path +
                                           " is not in the outgoing directory; only the processed file is "
                                           "removed.\r\n"))
            << path << log;
    }
    EXPECT_EQ(0u, occurrences(log, "Removing the outgoing file")) << log;
}

TEST_F(KOVAcleanUpThreads, MalformedDescriptorIsPassedOverAndLoggedOnce) {
    // The XML breaks off inside payloadFile, so it cannot be parsed and no payload path is known.
    const std::string bad = Directory.write("sender/processed/A.xml", "<fileDescriptor><payloadFile>");
    const std::string first = processed("CPA.1.xml", payload("CPA.1"));
    start();
    ASSERT_TRUE(waitUntil([&] { return !exists(first); }));
    // A later pass takes the next one, and still passes the bad one over.
    const std::string second = processed("CPA.2.xml", payload("CPA.2"));
    ASSERT_TRUE(waitUntil([&] { return !exists(second); }));
    const std::string log = stop();
    EXPECT_TRUE(exists(bad));
    // The name after "outgoing file:" is blank because parsing failed before a payload path was
    // read.
    EXPECT_EQ(1u, occurrences(log, "\r\nClean up: Error removing the outgoing file:  or processed file: " +
                                       bad + ":\r\nxml error on line "))
        << log;
    // The bad file stays in the directory and is met again by later passes, yet its error appears
    // once.
    EXPECT_EQ(1u, occurrences(log, "Error removing")) << log;
}

TEST_F(KOVAcleanUpThreads, IncomingDirectoryIsEmptiedOfFiles) {
    const std::string full = Directory.write("sender/incoming/a.txt", "data");
    // An empty file is removed here, unlike one in the processed directory.
    const std::string empty = Directory.write("sender/incoming/b.txt", "");
    const std::string kept = Directory.makeDir("sender/incoming/sub");
    const std::string inside = Directory.write("sender/incoming/sub/c.txt", "data");
    start();
    ASSERT_TRUE(waitUntil([&] { return !exists(full) && !exists(empty); }));
    const std::string log = stop();
    // The subdirectory is neither removed nor entered, so the file inside it survives too.
    EXPECT_TRUE(exists(kept));
    EXPECT_TRUE(exists(inside));
    EXPECT_EQ(1u, occurrences(log, "\r\nClean up: Removing the incoming file: " + full + "\r\n")) << log;
    EXPECT_EQ(1u, occurrences(log, "\r\nClean up: Removing the incoming file: " + empty + "\r\n")) << log;
}

TEST_F(KOVAcleanUpThreads, SenderLogEntriesAreCopiedAtTheirLevels) {
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        // Sink and mailbox are emptied in each round; otherwise the entries of level 1 would spoil
        // the counts of level 2.
        Sink.Text.clear();
        KOVAtestMailbox::take();
        KOVAlog::instance().setLevel(level);
        // Three lines make two entries: "text 2" has no mark and continues the error begun by
        // "<E>text 1", and "<I>text 3" starts an information entry.
        const std::string path = Kovams->writeLog(KOVAmsTestDouble::Sender,
                                                  {"<E>text 1", "text 2", "<I>text 3"}, KOVAclock::now());
        start();
        ASSERT_TRUE(waitUntil([&] { return !exists(path); }));
        const std::string log = stop();
        // Neither the working copy nor a kept copy may remain once every line has been taken over.
        EXPECT_FALSE(exists(path + ".tmp"));
        EXPECT_FALSE(exists(path + ".old"));
        const std::string error = "KOVA MS Sender Error:\r\ntext 1\r\ntext 2";
        EXPECT_EQ(1u, occurrences(log, "]\r\n" + error + "\r\n")) << log;
        // Information needs level 2, so the count is 0 in the first round and 1 in the second. The
        // error above is logged in both.
        EXPECT_EQ(level >= 2 ? 1u : 0u, occurrences(log, "]\r\nKOVA MS Sender Information:\r\ntext 3\r\n"))
            << log;
        // The whole entry is mailed: its header (the clean-up thread's), LF, the copied text.
        const std::vector<std::string> mailed = KOVAtestMailbox::take();
        // The error is mailed at either level, the information at neither.
        ASSERT_EQ(1u, mailed.size());
        EXPECT_EQ(0u, mailed[0].find("[Tuesday, January 22nd, 2008 @ 04:42:25 PM TID:")) << mailed[0];
        // Checks that the mail ends with the error text: the position is the mail's length less
        // the error and the two characters "]" and LF, so no line end may follow.
        EXPECT_EQ(mailed[0].size() - error.size() - 2, mailed[0].find("]\n" + error)) << mailed[0];
    }
}

TEST_F(KOVAcleanUpThreads, MarkCountsOnlyAtTheStartOfALine) {
    // A blank before "<E>" or a letter before "<I>" turns the mark into ordinary text, so the
    // three lines form one error entry.
    const std::string path = Kovams->writeLog(KOVAmsTestDouble::Receiver,
                                              {"<E>first", " <E>second", "x<I>third"}, KOVAclock::now());
    start();
    ASSERT_TRUE(waitUntil([&] { return !exists(path); }));
    const std::string log = stop();
    EXPECT_EQ(1u, occurrences(log, "\r\nKOVA MS Receiver Error:\r\nfirst\r\n <E>second\r\nx<I>third\r\n"))
        << log;
    // One mail confirms that " <E>second" did not start an error of its own.
    EXPECT_EQ(1u, KOVAtestMailbox::take().size());
}

TEST_F(KOVAcleanUpThreads, UnmarkedFirstLineKeepsTheFileAsOld) {
    // "no mark" belongs to no entry, as no marked line precedes it. The marked line after it is
    // still imported.
    const std::string path =
        Kovams->writeLog(KOVAmsTestDouble::Receiver, {"no mark", "<E>marked"}, KOVAclock::now());
    start();
    ASSERT_TRUE(waitUntil([&] { return !exists(path); }));
    const std::string log = stop();
    // Directory.read() takes a relative path, so the directory's length plus one for the slash is
    // cut off: with "/tmp/t" the first 7 characters go. The kept file is whole, including the line
    // that was imported.
    EXPECT_EQ("no mark\r\n<E>marked\r\n", Directory.read(path.substr(Directory.path().size() + 1) + ".old"));
    EXPECT_FALSE(exists(path + ".tmp"));
    EXPECT_EQ(1u, occurrences(log, "\r\nKOVA MS Receiver Error:\r\nmarked\r\n")) << log;
    EXPECT_EQ(0u, occurrences(log, "no mark")) << log;
}

TEST_F(KOVAcleanUpThreads, ExistingOldFileFailsTheRenameAndTheTmpGoes) {
    const std::string path = logPath(KOVAmsTestDouble::Receiver);
    // Takes the name that the import needs for keeping a file with an unmarked first line. It
    // relies on the test clock standing still, so that writeLog() below uses the same path.
    const std::string old = Directory.write(path.substr(Directory.path().size() + 1) + ".old", "earlier");
    Kovams->writeLog(KOVAmsTestDouble::Receiver, {"no mark", "<I>info"}, KOVAclock::now());
    start();
    // The .tmp is part of the condition because it must go even though it could not be renamed.
    ASSERT_TRUE(waitUntil([&] { return !exists(path) && !exists(path + ".tmp"); }));
    const std::string log = stop();
    // The earlier file keeps its content; the failed rename does not overwrite it.
    EXPECT_EQ("earlier", Directory.read(old.substr(Directory.path().size() + 1)));
    EXPECT_EQ(1u, occurrences(log, "\r\nClean up: Error getting the KOVA MS Receiver logs:\r\n::rename '" +
                                       path + ".tmp' to '" + path + ".old' failed"))
        << log;
    // The failed rename costs the kept copy, not the entries: the marked line is logged as usual.
    EXPECT_EQ(1u, occurrences(log, "\r\nKOVA MS Receiver Information:\r\ninfo\r\n")) << log;
}

TEST_F(KOVAcleanUpThreads, LeftoverTmpIsImportedFirst) {
    const std::string path = logPath(KOVAmsTestDouble::Sender);
    // Stands for an import that was cut off after the log had been renamed. Today's log exists
    // beside it, so both names are taken when the thread starts.
    Directory.write(path.substr(Directory.path().size() + 1) + ".tmp", "<I>left over\r\n");
    Kovams->writeLog(KOVAmsTestDouble::Sender, {"<I>new"}, KOVAclock::now());
    start();
    ASSERT_TRUE(waitUntil([&] { return !exists(path) && !exists(path + ".tmp"); }));
    const std::string log = stop();
    const size_t leftOver = log.find("KOVA MS Sender Information:\r\nleft over\r\n");
    const size_t fresh = log.find("KOVA MS Sender Information:\r\nnew\r\n");
    ASSERT_NE(std::string::npos, leftOver) << log;
    ASSERT_NE(std::string::npos, fresh) << log;
    // The leftover holds the older lines and must come first to keep the entries in order. Both
    // being found also shows that the new log did not replace it.
    EXPECT_LT(leftOver, fresh);
}

TEST_F(KOVAcleanUpThreads, AfterMidnightOnlyTheNewDayIsRead) {
    // Taken before the clock is moved, so the first log gets the file name of January 22nd.
    const COLdateTime yesterday = KOVAclock::now();
    const std::string old = Kovams->writeLog(KOVAmsTestDouble::Sender, {"<I>yesterday"}, yesterday);
    // One second past midnight is enough to change the day, and with it the log file the thread
    // looks for.
    KOVAclock::set(COLdateTime(2008, 1, 23, 0, 0, 1));
    const std::string today = Kovams->writeLog(KOVAmsTestDouble::Sender, {"<I>today"}, KOVAclock::now());
    start();
    ASSERT_TRUE(waitUntil([&] { return !exists(today); }));
    const std::string log = stop();
    // The file of the day before is neither imported nor removed.
    EXPECT_TRUE(exists(old));
    EXPECT_EQ(1u, occurrences(log, "today")) << log;
    EXPECT_EQ(0u, occurrences(log, "yesterday")) << log;
}

TEST_F(KOVAcleanUpThreads, StopWakesTheThreadFromItsWait) {
    const std::string incoming = Directory.write("sender/incoming/a.txt", "data");
    start();
    // The vanished file is the sign that the thread has done its work and is about to wait.
    // Polling every 10 ms notices it early in that wait.
    ASSERT_TRUE(waitUntil([&] { return !exists(incoming); }));
    // The pass is over: the thread waits its 1,000 ms, and stop cuts the wait short.
    const auto begin = std::chrono::steady_clock::now();
    const std::string log = stop();
    // Without the wake-up, stop() would take nearly the full 1,000 ms, so a limit of 900 ms tells
    // the two apart. The steady clock measures real time, whatever the test clock is set to.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));
    EXPECT_EQ(1u, occurrences(log, "Clean up: Stopping.")) << log;
}

} // namespace
