// Tests of the recursive critical section, its scoped lock and its scoped release.
#include "COLcriticalSection.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "COLtempUnlock.h"
#include "PLTcurrentThread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

// Checks a lock that its holder may take again and that counts its holds, together with the scope
// objects around it: COLlocker adds one hold for its lifetime, and COLtempUnlock gives up the
// holds for a while and then takes back the same number. The threaded tests show that other
// threads stay out during a hold and get in during such a release. The rest read the lock report,
// which lists the living sections that were given a name; the expected texts therefore depend on
// no other named section being alive.
TEST(COLcriticalSection, IsRecursiveAndCountsEachLock) {
    COLcriticalSection section;
    EXPECT_EQ(0u, section.countOfLock());
    {
        COLlocker outer(section, "outer.cpp", 10);
        COLlocker inner(section);
        section.lockNoDebug();
        EXPECT_EQ(3u, section.countOfLock());
        section.unlockNoDebug();
        EXPECT_EQ(2u, section.countOfLock());
    }
    EXPECT_EQ(0u, section.countOfLock());
    section.lockUpTo(4);
    EXPECT_EQ(4u, section.countOfLock());
    section.unlockUpTo(4);
    EXPECT_EQ(0u, section.countOfLock());
}

TEST(COLcriticalSection, PreconditionsOfLockAndUnlockUpTo) {
    COLcriticalSection section;
    try {
        // The file name is checked before the lock is taken, so the count below is still 0 and
        // nothing has to be released.
        section.lock(nullptr, 1);
        FAIL() << "a null file was taken";
    } catch (const COLerror& error) {
        EXPECT_STREQ("Failed  precondition:pFileName != 0", error.Description());
        EXPECT_EQ(0x80000100u, error.Code());
    }
    EXPECT_EQ(0u, section.countOfLock());

    section.lockUpTo(2);
    try {
        // Asking for 3 of 2 holds is refused as a whole: it does not release the two that exist.
        section.unlockUpTo(3);
        FAIL() << "released more than held";
    } catch (const COLerror& error) {
        EXPECT_STREQ("Failed  precondition:CountOfLock <= pMember->countOfLock()", error.Description());
    }
    EXPECT_EQ(2u, section.countOfLock());
    // Gives back the two holds that the refused call left in place.
    section.unlockUpTo(2);
}

TEST(COLcriticalSectionThreads, LockerKeepsOtherThreadsOut) {
    COLcriticalSection section;
    long counter = 0; // deliberately not atomic: only the section guards it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                COLlocker locker(section, __FILE__, __LINE__);
                // The second hold is taken while the first is in force, so each increment also
                // depends on recursion: a lock without it would block its own thread here.
                COLlocker again(section);
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Four threads with 2000 passes each give 8000; an increment lost between two threads would
    // make it less.
    EXPECT_EQ(8000, counter);
}

TEST(COLcriticalSectionThreads, TempUnlockReleasesAThreeDeepHoldAndTakesItBack) {
    COLcriticalSection section;
    std::atomic<bool> otherGotIn{false};
    COLlocker first(section, "held.cpp", 1);
    COLlocker second(section);
    COLlocker third(section);
    ASSERT_EQ(3u, section.countOfLock());
    {
        // One release has to undo all three holds. If even one stayed, the other thread could not
        // enter and join() would wait forever.
        COLtempUnlock release(section);
        EXPECT_EQ(0u, section.countOfLock());
        // Another thread can now take the section; join() waits for it however long it takes.
        std::thread other([&] {
            COLlocker locker(section);
            otherGotIn = true;
        });
        other.join();
    }
    EXPECT_TRUE(otherGotIn);
    // The end of the scope restores the depth of 3, which the three lockers still rely on when
    // they release.
    EXPECT_EQ(3u, section.countOfLock());
}

namespace {

std::string lockReport() {
    COLstring target;
    COLostream stream(target);
    COLcriticalSection::outputLockReport(stream);
    return std::string(target.c_str(), target.size());
}

} // namespace

TEST(COLcriticalSection, LockReportOfNoNamedSection) {
    COLcriticalSection unnamed; // sections without a name never enter the table
    COLlocker locker(unnamed, "unnamed.cpp", 3);
    EXPECT_EQ("\n***LOCK REPORT***:\n", lockReport());
}

TEST(COLcriticalSection, LockReportAlignsNamesAndShowsTheOutermostLock) {
    const std::string thread = std::to_string(PLTgetCurrentThreadId());
    COLcriticalSection shortName("A", 7);
    // The longest label, "Longer:12", sets the column: it has 9 characters, so "A:7" and "B:0" are
    // padded to 9 before the state.
    COLcriticalSection longName("Longer", 12);
    COLcriticalSection unknownPlace("B", 0);
    {
        COLlocker outer(shortName, "held.cpp", 12);
        COLlocker inner(shortName, "inner.cpp", 99); // nested locks keep the outermost place
        // This locker gives no place, so the report shows "Unknown:0" for it.
        COLlocker noPlace(unknownPlace);
        EXPECT_EQ("\n***LOCK REPORT***:\n"
                  "A:7       Locked(2 times) at held.cpp:12 by ThreadId = " +
                      thread +
                      "\n"
                      "Longer:12 Unlocked.\n"
                      "B:0       Locked(1 times) at Unknown:0 by ThreadId = " +
                      thread + "\n",
                  lockReport());
    }
    // With the lockers gone the sections are still listed, in the order they were built, but
    // without count, place or thread.
    EXPECT_EQ("\n***LOCK REPORT***:\n"
              "A:7       Unlocked.\n"
              "Longer:12 Unlocked.\n"
              "B:0       Unlocked.\n",
              lockReport());
}

TEST(COLcriticalSection, LockReportFollowsTheStreamsLineEnd) {
    COLcriticalSection named("N", 1);
    COLstring target;
    COLostream stream(target);
    // The report takes its line ends from the stream, so every line break in the text below
    // changes with this setting.
    stream.setNewLine("\r\n");
    COLcriticalSection::outputLockReport(stream);
    EXPECT_STREQ("\r\n***LOCK REPORT***:\r\nN:1 Unlocked.\r\n", target.c_str());
}

TEST(COLcriticalSectionThreads, LockReportWhileAnotherThreadLocks) {
    COLcriticalSection named("Busy", 1);
    std::atomic<bool> done{false};
    std::thread locker([&] {
        for (int i = 0; i < 2000; ++i) {
            // The place alternates between two names, so reports are written while the recorded
            // place keeps changing.
            COLlocker hold(named, i % 2 ? "odd.cpp" : "even.cpp", static_cast<uint32_t>(i));
        }
        done = true;
    });
    while (!done) {
        const std::string report = lockReport();
        // Whether the section is locked at this moment is chance; only its label is certain to be
        // there.
        EXPECT_NE(std::string::npos, report.find("Busy:1 ")) << report;
    }
    locker.join();
}
