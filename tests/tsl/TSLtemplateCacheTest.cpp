// TSLtemplateCacheTest.cpp - the cache of parsed template files.
#include "TSLtemplateCache.h"

#include "FILfileWatcher.h"
#include "TSLtestSupport.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class TSLtemplateCacheTest : public testing::Test {
protected:
    // The file watcher looks only when told: a change shows exactly after the next pass.
    void SetUp() override {
        registerTestElements();
        FILfileWatcher::setAutomatic(false);
    }
    void TearDown() override {
        TSLtemplateCache::clear();
        FILfileWatcher::setAutomatic(true);
    }

    /// Writes the file and gives it the write time (seconds and nanoseconds).
    std::string write(const std::string& name, const std::string& text, time_t seconds = 1600000000,
                      long nanoseconds = 0) {
        const std::string path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        setTime(path, seconds, nanoseconds);
        return path;
    }
    static void setTime(const std::string& path, time_t seconds, long nanoseconds) {
        ASSERT_EQ(0, setWriteTime(path, seconds, nanoseconds));
    }
    /// Has the file watcher look at the cached files.
    static void waitForRecheck() { FILfileWatcher::checkNow(); }

    TestTempDir dir;
};

TEST_F(TSLtemplateCacheTest, UnchangedFileGivesTheSameRoot) {
    const std::string path = write("a.tsl", "<template>A</template>");
    auto first = TSLtemplateCache::get(path.c_str());
    EXPECT_EQ(first, TSLtemplateCache::get(path.c_str()));
    EXPECT_EQ("A", renderTemplate(*first));
    EXPECT_STREQ((dir.path() + "/").c_str(), first->directory().c_str());
    EXPECT_STREQ(path.c_str(), first->fileName().c_str());
    EXPECT_TRUE(COLdateTime(time_t(1600000000)) == first->lastWriteTime());
}

TEST_F(TSLtemplateCacheTest, ChangedFileIsReadAgain) {
    const std::string path = write("a.tsl", "<template>A</template>");
    auto first = TSLtemplateCache::get(path.c_str());
    // Touched within the same second: only the fraction differs.
    setTime(path, 1600000000, 500000000);
    waitForRecheck();
    auto touched = TSLtemplateCache::get(path.c_str());
    EXPECT_NE(first, touched);
    // Rewritten with the old time kept: the size tells.
    write("a.tsl", "<template>AB</template>", 1600000000, 500000000);
    waitForRecheck();
    auto grown = TSLtemplateCache::get(path.c_str());
    EXPECT_NE(touched, grown);
    EXPECT_EQ("AB", renderTemplate(*grown));
    // The root handed out earlier is still whole.
    EXPECT_EQ("A", renderTemplate(*first));
}

TEST_F(TSLtemplateCacheTest, DeletedFileIsStillServedUntilAnotherTakesItsPlace) {
    const std::string path = write("a.tsl", "<template>A</template>");
    auto first = TSLtemplateCache::get(path.c_str());
    ASSERT_EQ(0, ::unlink(path.c_str()));
    waitForRecheck();
    EXPECT_EQ(first, TSLtemplateCache::get(path.c_str()));
    waitForRecheck();
    EXPECT_EQ(first, TSLtemplateCache::get(path.c_str()));
    // The gone file is still watched: one written under its name later is read.
    write("a.tsl", "<template>again</template>", 1600000001);
    waitForRecheck();
    EXPECT_EQ("again", renderTemplate(*TSLtemplateCache::get(path.c_str())));
}

TEST_F(TSLtemplateCacheTest, MissingFileFailsAtEveryGet) {
    const std::string path = dir / "missing.tsl";
    EXPECT_THROW(TSLtemplateCache::get(path.c_str()), COLerror);
    EXPECT_THROW(TSLtemplateCache::get(path.c_str()), COLerror);
    write("missing.tsl", "<template>now</template>");
    EXPECT_EQ("now", renderTemplate(*TSLtemplateCache::get(path.c_str())));
}

TEST_F(TSLtemplateCacheTest, FileThatFailsToReadCachesNothing) {
    const std::string path = write("a.tsl", "<template>A</template>");
    auto first = TSLtemplateCache::get(path.c_str());
    write("a.tsl", "<template><value-of>x</value-of></template>", 1600000001);
    waitForRecheck();
    try {
        TSLtemplateCache::get(path.c_str());
        FAIL() << "no error";
    } catch (const COLerror& error) {
        EXPECT_STREQ("value-of cannot have a child element", error.Description());
        EXPECT_EQ(TSL_ERROR_IN_FILE, error.Code());
        EXPECT_STREQ(path.c_str(), error.file().c_str());
        EXPECT_EQ(1u, error.line());
    }
    EXPECT_THROW(TSLtemplateCache::get(path.c_str()), COLerror);
    write("a.tsl", "<template>fixed</template>", 1600000002);
    EXPECT_EQ("fixed", renderTemplate(*TSLtemplateCache::get(path.c_str())));
}

TEST_F(TSLtemplateCacheTest, TwoSpellingsAreTwoEntries) {
    const std::string path = write("a.tsl", "<template>A</template>");
    const std::string other = dir.path() + "/./a.tsl";
    auto first = TSLtemplateCache::get(path.c_str());
    auto second = TSLtemplateCache::get(other.c_str());
    EXPECT_NE(first, second);
    EXPECT_EQ(second, TSLtemplateCache::get(other.c_str()));
}

TEST_F(TSLtemplateCacheTest, ClearReadsAgain) {
    const std::string path = write("a.tsl", "<template>A</template>");
    auto first = TSLtemplateCache::get(path.c_str());
    TSLtemplateCache::clear();
    EXPECT_NE(first, TSLtemplateCache::get(path.c_str()));
}

TEST_F(TSLtemplateCacheTest, NameMatchesExactly) {
    write("Page.tsl", "<template>upper</template>");
    const std::string path = write("page.tsl", "<template>lower</template>");
    EXPECT_EQ("lower", renderTemplate(*TSLtemplateCache::get(path.c_str())));
    // A wildcard in the name is no pattern: no file has that name.
    EXPECT_THROW(TSLtemplateCache::get((dir / "pa*.tsl").c_str()), COLerror);
}

TEST_F(TSLtemplateCacheTest, ReloadDuringRenderingKeepsTheOldRootAlive) {
    const std::string path = dir / "self.tsl";
    write("self.tsl", "<template>before<test-reload file=\"" + path + "\"/>after<endl/>end</template>");
    TSLdocumentRoot* pOld = TSLtemplateCache::get(path.c_str()).get();
    // Only the cache owns it now; the reload drops it while its tree still renders.
    const std::string out = renderTemplate(*pOld);
    EXPECT_EQ("beforeafter\nend", out);
    ASSERT_TRUE(TSLtestReload::Reloaded);
    EXPECT_EQ(TSLtestReload::Reloaded, TSLtemplateCache::get(path.c_str()));
    TSLtestReload::Reloaded.reset();
}

TEST_F(TSLtemplateCacheTest, ChangeShowsOnlyAfterAPassOfTheWatcher) {
    const std::string path = write("a.tsl", "<template>A</template>");
    auto first = TSLtemplateCache::get(path.c_str());
    write("a.tsl", "<template>AB</template>", 1600000001);
    EXPECT_EQ(first, TSLtemplateCache::get(path.c_str()));
    waitForRecheck();
    auto changed = TSLtemplateCache::get(path.c_str());
    EXPECT_EQ("AB", renderTemplate(*changed));
    // Read just now: the next change waits for the next pass.
    write("a.tsl", "<template>ABC</template>", 1600000002);
    EXPECT_EQ(changed, TSLtemplateCache::get(path.c_str()));
    waitForRecheck();
    EXPECT_EQ("ABC", renderTemplate(*TSLtemplateCache::get(path.c_str())));
}

TEST_F(TSLtemplateCacheTest, FileReplacedWithTheSameSizeAndTimeIsReadAgain) {
    const std::string path = write("a.tsl", "<template>A</template>");
    auto first = TSLtemplateCache::get(path.c_str());
    // Another file moved over it, as an editor saving by rename would.
    write("b.tsl", "<template>B</template>");
    ASSERT_EQ(0, ::rename((dir / "b.tsl").c_str(), path.c_str()));
    waitForRecheck();
    EXPECT_EQ("B", renderTemplate(*TSLtemplateCache::get(path.c_str())));
}

} // namespace
