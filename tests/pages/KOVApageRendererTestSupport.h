// KOVApageRendererTestSupport.h - renders pages of a temporary documents directory through the
// page handler, as the request pipeline does, for the tests of the pages' renderers.
#pragma once

#include "COLerror.h"
#include "FILfilePath.h"
#include "FILfileWatcher.h"
#include "HTPresponse.h"
#include "KOVApageRegistrars.h"
#include "KOVApageRequestSupport.h"
#include "TEMpageHandler.h"
#include "TEMwebServer.h"
#include "TestTempDir.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>

/// A web server that is not started, its documents directory a temporary one.
class KOVApageRendererFixture : public ::testing::Test {
protected:
    using Values = std::map<std::string, std::string>;

    void SetUp() override {
        KOVAkeepPageRegistrars();
        Server.documentsDirectory().setFileName(Docs.path().c_str());
    }

    /// Renders the page (a path below the documents directory) for a request with those query
    /// values and the session (0: no cookie); the body.
    std::string render(const std::string& page, const Values& query = Values(), uint64_t session = 0) {
        renderPage(Page, Response, Server, Docs / page, query, Values(), session);
        return bodyOf(*Response);
    }

    /// Writes a file below the documents directory with a write time of its own, and has the
    /// file watcher make a pass: a page or data file written anew shows at once.
    void writeDocument(const std::string& name, const std::string& text) {
        const std::string path = Docs.writeFile(name, text);
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000 + ++Tick, 0}};
        EXPECT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
        FILfileWatcher::checkNow();
    }

    /// The error that rendering the page throws, as "0x<code> <description>"; "" without one.
    std::string renderError(const std::string& page, const Values& query = Values(), uint64_t session = 0) {
        try {
            render(page, query, session);
        } catch (const COLerror& error) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X ", error.Code());
            return code + std::string(error.Description());
        }
        return "";
    }

    /// The session's value; "(none)" when it lacks the value.
    std::string sessionValue(uint64_t session, const std::string& name) {
        const COLstring* value = Server.sessionValue(session, name.c_str());
        return value ? std::string(value->c_str(), value->size()) : "(none)";
    }

    TestTempDir Docs;
    TEMwebServer Server;
    std::unique_ptr<TEMpageHandler> Page;
    std::unique_ptr<HTPresponse> Response;

private:
    long Tick = 0;
};
