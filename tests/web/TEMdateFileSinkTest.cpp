// Tests of the daily log files with a clock the test sets.
#include "TEMdateFileSink.h"

#include "COLdateTime.h"
#include "FILfilePath.h"
#include "TestTempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

class TEMdateFileSinkTest : public ::testing::Test {
protected:
    // A sink for the "AccessLog" in the directory, reading the test's time.
    std::unique_ptr<TEMdateFileSink> sink(const std::string& directory) {
        FILfilePath path;
        path.setFileName(directory.c_str());
        std::unique_ptr<TEMdateFileSink> made(new TEMdateFileSink(path, "AccessLog", "txt"));
        made->setClock([this] { return COLdateTime(2008, 1, Day, Hour, 59, 58); });
        return made;
    }
    void entry(TEMdateFileSink& sink, const std::string& text) {
        sink.write(text.data(), uint32_t(text.size()));
        sink.flush();
    }

    TestTempDir Temp;
    // The test's local time: January 2008, that day and hour, 59 min 58 s.
    int Day = 6;
    int Hour = 23;
};

TEST_F(TEMdateFileSinkTest, EntriesGoToTheFileOfTheirDayWhichANewDayStartsAfterAFlush) {
    std::unique_ptr<TEMdateFileSink> log = sink(Temp.path());
    EXPECT_FALSE(exists(Temp / "AccessLog_2008_1_6.txt"));
    entry(*log, "first\n");
    // An entry begun before midnight stays in its file.
    log->write("late ", 5);
    Day = 7;
    Hour = 0;
    log->write("entry\n", 6);
    log->flush();
    entry(*log, "next day\n");
    EXPECT_EQ("first\nlate entry\n", contentOf(Temp / "AccessLog_2008_1_6.txt"));
    EXPECT_EQ("next day\n", contentOf(Temp / "AccessLog_2008_1_7.txt"));

    // After a restart the same day's file goes on.
    log = sink(Temp.path());
    entry(*log, "restarted\n");
    EXPECT_EQ("next day\nrestarted\n", contentOf(Temp / "AccessLog_2008_1_7.txt"));
}

TEST_F(TEMdateFileSinkTest, AMissingLogDirectoryIsMadeAtTheFirstEntry) {
    std::unique_ptr<TEMdateFileSink> log = sink(Temp / "logs");
    EXPECT_FALSE(exists(Temp / "logs"));
    entry(*log, "made\n");
    EXPECT_EQ("made\n", contentOf(Temp / "logs/AccessLog_2008_1_6.txt"));
}

TEST_F(TEMdateFileSinkTest, ADirectoryThatCannotBeMadeLosesEveryEntryWithAMessage) {
    Temp.writeFile("logs", "a file where the directory should be");
    std::unique_ptr<TEMdateFileSink> log = sink(Temp / "logs");
    for (int i = 0; i < 2; ++i) {
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(entry(*log, "lost\n"));
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(0u, told.find("Error while creating new date file sink: ")) << told;
        EXPECT_EQ('\n', told.back());
    }
    EXPECT_FALSE(exists(Temp / "logs/AccessLog_2008_1_6.txt"));
}

} // namespace
