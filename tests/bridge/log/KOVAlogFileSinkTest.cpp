// Tests of the daily log files: names, roll-over, appending, line ends, and files that cannot be
// opened.
#include "KOVAlogFileSink.h"
#include "COLostream.h"
#include "KOVAtestLog.h"
#include "TestDirectoryListing.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using KOVAlogFileSinkTest = KOVAlogFixture;

// The process's umask, read without changing it.
unsigned processUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "Umask:") == 0) {
            return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

void write(COLsink& sink, const std::string& text) {
    sink.write(text.data(), static_cast<uint32_t>(text.size()));
}

TEST_F(KOVAlogFileSinkTest, FileNames) {
    const struct {
        int Year, Month, Day;
        const char* Name;
    } cases[] = {
        {2008, 1, 22, "Log_2008_01_22.txt"},
        {2009, 12, 5, "Log_2009_12_05.txt"},
        {2010, 10, 31, "Log_2010_10_31.txt"},
        {999, 2, 3, "Log_999_02_03.txt"}, // the year as a number, unpadded
    };
    for (const auto& c : cases) {
        COLstring path("left over");
        KOVAlogFileSink::logFilePath(path, COLdateTime(c.Year, c.Month, c.Day, 12, 0, 0));
        EXPECT_EQ(Directory / "ServiceLogs/" + c.Name, path.c_str());
    }
}

TEST_F(KOVAlogFileSinkTest, DirectoryFirstFileAtTheFirstWrite) {
    KOVAlogFileSink sink;
    struct stat status {};
    ASSERT_EQ(0, ::stat((Directory / "ServiceLogs").c_str(), &status));
    // The log holds message contents: nothing for other users.
    EXPECT_EQ(0750u & ~processUmask(), status.st_mode & 0777);
    EXPECT_TRUE(testDirectoryNames(Directory / "ServiceLogs").empty());
    write(sink, "x\n");
    EXPECT_EQ(std::vector<std::string>{"Log_2008_01_22.txt"}, testDirectoryNames(Directory / "ServiceLogs"));
    ASSERT_EQ(0, ::stat((Directory / "ServiceLogs/Log_2008_01_22.txt").c_str(), &status));
    EXPECT_EQ(0640u & ~processUmask(), status.st_mode & 0777);
}

TEST_F(KOVAlogFileSinkTest, RollOverAtMidnightAndAppendOnRestart) {
    KOVAclock::set(COLdateTime(2008, 1, 22, 23, 59, 59));
    {
        KOVAlogFileSink sink;
        COLostream stream(sink);
        KOVAlog::instance().attach(stream);
        KOVAlog::instance().write(2, "last of the day");
        KOVAclock::set(COLdateTime(2008, 1, 23, 0, 0, 0));
        KOVAlog::instance().write(2, "first of the next");
        KOVAlog::instance().detach();
    }
    {
        KOVAlogFileSink sink; // a restart on the same day
        COLostream stream(sink);
        KOVAlog::instance().attach(stream);
        KOVAlog::instance().write(2, "after the restart");
        KOVAlog::instance().detach();
    }
    const std::vector<std::string> files = {"Log_2008_01_22.txt", "Log_2008_01_23.txt"};
    EXPECT_EQ(files, testDirectoryNames(Directory / "ServiceLogs"));
    EXPECT_EQ(header("Tuesday, January 22nd, 2008 @ 11:59:59 PM") + "\r\nlast of the day\r\n",
              Directory.read("ServiceLogs/Log_2008_01_22.txt"));
    const std::string midnight = header("Wednesday, January 23rd, 2008 @ 12:00:00 AM");
    EXPECT_EQ(midnight + "\r\nfirst of the next\r\n" + midnight + "\r\nafter the restart\r\n",
              Directory.read("ServiceLogs/Log_2008_01_23.txt"));
}

TEST_F(KOVAlogFileSinkTest, LineEndsAcrossWrites) {
    KOVAlogFileSink sink;
    const char* writes[] = {"\nfirst", "\r", "\nsecond\n", "lone\rcr", "\r\n", "end\r", "\r\n"};
    for (const char* text : writes) {
        write(sink, text);
    }
    sink.flush();
    EXPECT_EQ("\r\nfirst\r\nsecond\r\nlone\rcr\r\nend\r\r\n",
              Directory.read("ServiceLogs/Log_2008_01_22.txt"));
}

TEST_F(KOVAlogFileSinkTest, UnopenableFileIsReportedAndTriedAgain) {
    KOVAlogFileSink sink;
    // A directory in the file's place.
    Directory.makeDir("ServiceLogs/Log_2008_01_22.txt");
    testing::internal::CaptureStderr();
    write(sink, "lost\n");
    KOVAclock::set(COLdateTime(2008, 1, 22, 16, 43, 0)); // within the minute: no second report
    write(sink, "lost too\n");
    std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, reported.find("Log: Error while creating new the new log file: \n")) << reported;
    EXPECT_EQ(reported.find("Log: Error"), reported.rfind("Log: Error"));
    EXPECT_NE(std::string::npos, reported.find("Log_2008_01_22.txt")) << reported;

    // The cause removed, the next write succeeds on the same day.
    ::rmdir((Directory / "ServiceLogs/Log_2008_01_22.txt").c_str());
    write(sink, "kept\n");
    sink.flush();
    EXPECT_EQ("kept\r\n", Directory.read("ServiceLogs/Log_2008_01_22.txt"));

    // A removed directory is made again for the next day's file.
    ::unlink((Directory / "ServiceLogs/Log_2008_01_22.txt").c_str());
    ::rmdir((Directory / "ServiceLogs").c_str());
    KOVAclock::set(COLdateTime(2008, 1, 23, 0, 0, 1));
    write(sink, "next day\n");
    sink.flush();
    EXPECT_EQ("next day\r\n", Directory.read("ServiceLogs/Log_2008_01_23.txt"));
}

TEST_F(KOVAlogFileSinkTest, ReportsAgainAfterAMinute) {
    KOVAlogFileSink sink;
    Directory.makeDir("ServiceLogs/Log_2008_01_22.txt");
    testing::internal::CaptureStderr();
    write(sink, "a");
    KOVAclock::set(COLdateTime(2008, 1, 22, 16, 43, 25));
    write(sink, "b");
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("Log: Error"), reported.rfind("Log: Error")) << reported;
}

// The day's file on a full disk (/dev/full fails every write with ENOSPC): entries written
// through the service log are dropped without an exception and reported once a minute; once the
// space is back, the next entry opens the file again and reaches it.
TEST_F(KOVAlogFileSinkTest, AFullDiskDropsEntriesWithoutThrowingUntilSpaceIsFreed) {
    if (::access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    KOVAlogFileSink sink;
    COLostream stream(sink);
    KOVAlog::instance().attach(stream);
    const std::string file = Directory / "ServiceLogs/Log_2008_01_22.txt";
    ASSERT_EQ(0, ::symlink("/dev/full", file.c_str()));
    testing::internal::CaptureStderr();
    // A long entry fails in the write itself, a short one at the flush.
    for (const std::string& text : {std::string("short"), std::string(20000, 'x'), std::string("again")}) {
        EXPECT_NO_THROW(KOVAlog::instance().write(1, text.c_str()));
        KOVAclock::set(COLdateTime(2008, 1, 22, 16, 42, 50)); // within the minute
    }
    EXPECT_NO_THROW(sink.flush());
    std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, reported.find("Log: Error while writing the log file: \n")) << reported;
    EXPECT_NE(std::string::npos, reported.find("No space left on device")) << reported;
    EXPECT_EQ(reported.find("Log: Error"), reported.rfind("Log: Error")) << reported;
    // Error entries are mailed all the same: the one way left to tell of them.
    EXPECT_EQ(3u, KOVAtestMailbox::take().size());

    // A minute on, still full: reported again.
    KOVAclock::set(COLdateTime(2008, 1, 22, 16, 43, 50));
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(KOVAlog::instance().write(2, "still full"));
    reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, reported.find("Log: Error while writing the log file: ")) << reported;

    // Space freed: the next entry opens the file again, whole.
    ASSERT_EQ(0, ::unlink(file.c_str()));
    KOVAlog::instance().write(2, "written");
    KOVAlog::instance().detach();
    EXPECT_EQ(header("Tuesday, January 22nd, 2008 @ 04:43:50 PM") + "\r\nwritten\r\n",
              Directory.read("ServiceLogs/Log_2008_01_22.txt"));
}

} // namespace
