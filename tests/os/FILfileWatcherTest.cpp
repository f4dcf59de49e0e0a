// FILfileWatcherTest.cpp - the file watcher: which changes its passes mark, which watches they drop,
// and the background thread's passes.
#include "FILfileWatcher.h"

#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

/// Gives the file a write time of its own, whatever the file system's precision.
void setWriteTime(const std::string& path, time_t seconds) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

/// The state of the file, which must be there.
FILfileState stateOf(const std::string& path) {
    FILfileState state;
    EXPECT_TRUE(FILfileState::of(path.c_str(), state)) << path;
    return state;
}

class FILfileWatcherTest : public ::testing::Test {
protected:
    // The background thread makes no pass while a test runs: what a test sees is its own passes'.
    void SetUp() override {
        FILfileWatcher::setAutomatic(false);
        // Drops what earlier tests left.
        FILfileWatcher::checkNow();
    }
    void TearDown() override { FILfileWatcher::setAutomatic(true); }

    /// Writes the file with a fixed write time.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = Dir.writeFile(name, text);
        setWriteTime(path, 1600000000);
        return path;
    }

    TestTempDir Dir;
};

TEST_F(FILfileWatcherTest, APassMarksWhatHappenedToTheFile) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path, TestTempDir& dir)> change;
        bool changed;
        bool gone;
    } cases[] = {
        {"untouched", [](const std::string&, TestTempDir&) {}, false, false},
        {"rewritten with another size",
         [](const std::string& path, TestTempDir&) {
             std::ofstream(path, std::ios::binary) << "longer text";
             setWriteTime(path, 1600000000);
         },
         true, false},
        {"given another write time",
         [](const std::string& path, TestTempDir&) { setWriteTime(path, 1600000001); }, true, false},
        // As an editor saving by rename would: same size and time, another file number.
        {"replaced by another file",
         [](const std::string& path, TestTempDir& dir) {
             const std::string other = dir.writeFile("other", "text");
             setWriteTime(other, 1600000000);
             ASSERT_EQ(0, std::rename(other.c_str(), path.c_str()));
         },
         true, false},
        {"removed", [](const std::string& path, TestTempDir&) { ASSERT_EQ(0, std::remove(path.c_str())); },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("a.txt", "text");
        const auto watch = FILfileWatcher::watch(path.c_str(), stateOf(path));
        c.change(path, Dir);
        // Nothing shows before a pass.
        EXPECT_FALSE(watch->changed());
        EXPECT_FALSE(watch->gone());
        EXPECT_EQ(1u, FILfileWatcher::checkNow());
        EXPECT_EQ(c.changed, watch->changed());
        EXPECT_EQ(c.gone, watch->gone());
        // A second pass tells the same.
        FILfileWatcher::checkNow();
        EXPECT_EQ(c.changed, watch->changed());
        EXPECT_EQ(c.gone, watch->gone());
        std::remove(path.c_str());
    }
}

TEST_F(FILfileWatcherTest, AFileGoneIsWatchedUntilAnotherTakesItsPlace) {
    const std::string path = write("a.txt", "text");
    const auto watch = FILfileWatcher::watch(path.c_str(), stateOf(path));
    ASSERT_EQ(0, std::remove(path.c_str()));
    EXPECT_EQ(1u, FILfileWatcher::checkNow());
    EXPECT_TRUE(watch->gone());
    EXPECT_FALSE(watch->changed());
    write("a.txt", "new text");
    EXPECT_EQ(1u, FILfileWatcher::checkNow());
    EXPECT_TRUE(watch->changed());
    EXPECT_TRUE(watch->gone()) << "stays set";
}

TEST_F(FILfileWatcherTest, APassLooksOnlyAtWatchesStillHeldAndNotYetChanged) {
    const std::string path = write("a.txt", "text");
    const FILfileState stamp = stateOf(path);
    auto kept = FILfileWatcher::watch(path.c_str(), stamp);
    auto dropped = FILfileWatcher::watch(path.c_str(), stamp);
    auto alsoKept = FILfileWatcher::watch(path.c_str(), stamp);
    EXPECT_EQ(3u, FILfileWatcher::checkNow());
    dropped.reset();
    EXPECT_EQ(2u, FILfileWatcher::checkNow());
    // A watch from another state changes at once, and is not looked at again.
    auto other = FILfileWatcher::watch(path.c_str(), FILfileState());
    EXPECT_EQ(3u, FILfileWatcher::checkNow());
    EXPECT_TRUE(other->changed());
    EXPECT_EQ(2u, FILfileWatcher::checkNow());
    EXPECT_FALSE(kept->changed());
    EXPECT_FALSE(alsoKept->changed());
}

TEST_F(FILfileWatcherTest, AWatchOfAFileThatWasNeverThereIsGone) {
    const auto watch = FILfileWatcher::watch((Dir / "missing").c_str(), FILfileState());
    FILfileWatcher::checkNow();
    EXPECT_TRUE(watch->gone());
    EXPECT_FALSE(watch->changed());
}

TEST(FILfileWatcherThreads, TheBackgroundThreadMarksAChange) {
    TestTempDir dir;
    const std::string path = dir.writeFile("a.txt", "text");
    const auto watch = FILfileWatcher::watch(path.c_str(), stateOf(path));
    dir.writeFile("a.txt", "longer text");
    // Bounded: a pass comes about once a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!watch->changed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(watch->changed());
}

TEST(FILfileWatcherThreads, StoppedPassesMarkNothingAndResumedOnesDo) {
    TestTempDir dir;
    const std::string path = dir.writeFile("a.txt", "text");
    const auto watch = FILfileWatcher::watch(path.c_str(), stateOf(path));
    FILfileWatcher::setAutomatic(false);
    dir.writeFile("a.txt", "longer text");
    std::this_thread::sleep_for(FILfileWatcher::Interval + std::chrono::milliseconds(200));
    EXPECT_FALSE(watch->changed());
    FILfileWatcher::setAutomatic(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!watch->changed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(watch->changed());
}

} // namespace
