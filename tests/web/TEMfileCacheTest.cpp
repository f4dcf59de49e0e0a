// TEMfileCacheTest.cpp - files read once per change: the cache itself, and a page with its data
// file drawn again after edits.
#include "TEMfileCache.h"

#include "COLerror.h"
#include "FILfilePath.h"
#include "FILfileWatcher.h"
#include "HTPresponse.h"
#include "TEMpageHandler.h"
#include "TEMtestRenderers.h"
#include "TEMwebServer.h"
#include "TSLtemplateCache.h"
#include "TestTempDir.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TEMfileCacheTest : public ::testing::Test {
protected:
    // The file watcher looks only when told: a change shows exactly after the next pass.
    void SetUp() override { FILfileWatcher::setAutomatic(false); }
    void TearDown() override {
        TSLtemplateCache::clear();
        FILfileWatcher::setAutomatic(true);
    }

    /// Writes the file with a write time of its own, so every write differs.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = Dir.writeFile(name, text);
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000 + ++Tick, 0}};
        EXPECT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
        return path;
    }
    static void waitForRecheck() { FILfileWatcher::checkNow(); }

    /// The cached text of the file, counting the reads.
    std::shared_ptr<const std::string> get(const std::string& path) {
        return Cache.get<std::string>(path.c_str(), [this](const COLstring& name) {
            ++Reads;
            if (::access(name.c_str(), F_OK) != 0) {
                throw COLerror("gone", 1);
            }
            std::ifstream file(name.c_str(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            return text == "null" ? nullptr : std::make_shared<const std::string>(text);
        });
    }

    TestTempDir Dir;
    TEMfileCache Cache;
    int Reads = 0;
    long Tick = 0;
};

TEST_F(TEMfileCacheTest, AFileIsReadOncePerChangeSeenByAPassOfTheWatcher) {
    const std::string path = write("a.txt", "one");
    const auto first = get(path);
    EXPECT_EQ("one", *first);
    write("a.txt", "two");
    // Until a pass has seen the change, the cached value is handed out.
    EXPECT_EQ(first, get(path));
    EXPECT_EQ(1, Reads);
    waitForRecheck();
    const auto second = get(path);
    EXPECT_EQ("two", *second);
    EXPECT_EQ(2, Reads);
    // Looked at again and unchanged: the same value, no read.
    waitForRecheck();
    EXPECT_EQ(second, get(path));
    EXPECT_EQ(2, Reads);
    // The value handed out earlier is still whole.
    EXPECT_EQ("one", *first);
}

TEST_F(TEMfileCacheTest, AGoneFileAFailedReadAndANullValueLeaveNothingCached) {
    const std::string path = write("a.txt", "one");
    const auto first = get(path);
    ASSERT_EQ(0, ::unlink(path.c_str()));
    EXPECT_EQ(first, get(path)) << "gone before a pass has seen it";
    waitForRecheck();
    EXPECT_THROW(get(path), COLerror);
    EXPECT_THROW(get(path), COLerror);
    EXPECT_EQ(3, Reads);
    write("a.txt", "null");
    EXPECT_EQ(nullptr, get(path));
    EXPECT_EQ(nullptr, get(path));
    EXPECT_EQ(5, Reads);
    write("a.txt", "back");
    EXPECT_EQ("back", *get(path));
    EXPECT_EQ(6, Reads);
}

TEST_F(TEMfileCacheTest, APageAndItsDataFileShowTheirEditsAfterAPass) {
    TEMregisterTestRenderers();
    TEMwebServer server;
    server.documentsDirectory().setFileName(Dir.path().c_str());
    write("t.tsl", "<template><value-of select=\"Property[1]/Value\"/></template>");
    write("d.xml", "<TEMrendererInfo><Property Name=\"p\" Value=\"Hello\"/></TEMrendererInfo>");
    const std::string page = write("page.html", "<p><?data=\"file://d.xml\" renderer=\"TEMtslRenderer\" "
                                                "rendererInfo=\"t.tsl\"?></p>");
    const auto draw = [&] {
        TEMpageHandler handler(page.c_str(), &server);
        HTPresponse response(server.contentTypes());
        handler.render(response);
        return std::string(reinterpret_cast<const char*>(response.bodyData()), response.bodyLength());
    };
    EXPECT_EQ("<p>Hello</p>", draw());
    write("d.xml", "<TEMrendererInfo><Property Name=\"p\" Value=\"Bye\"/></TEMrendererInfo>");
    write("page.html", "<b><?data=\"file://d.xml\" renderer=\"TEMtslRenderer\" rendererInfo=\"t.tsl\"?></b>");
    EXPECT_EQ("<p>Hello</p>", draw());
    waitForRecheck();
    EXPECT_EQ("<b>Bye</b>", draw());
    // Each request has a copy of its own: the cached records are the same.
    EXPECT_EQ("<b>Bye</b>", draw());
}

} // namespace
