// Tests of the service log: entry bytes, levels, line ends, error entries, attach and detach.
#include "KOVAlog.h"
#include "COLerror.h"
#include "COLostream.h"
#include "KOVAtestLog.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using KOVAlogTest = KOVAlogFixture;

TEST_F(KOVAlogTest, EntryBytes) {
    KOVAtestSink sink;
    COLostream stream(sink);
    KOVAlog::instance().attach(stream);
    // Attaching is what gives the stream its "\r\n" line ends; the entries' own line ends follow
    // from it.
    EXPECT_STREQ("\r\n", stream.getNewLine());
    KOVAlog::instance().write(2, "Service: Started!");
    EXPECT_EQ(header() + "\r\nService: Started!\r\n", sink.Text);
    EXPECT_EQ(1, sink.Writes); // whole, so no other writer of the sink gets inside it
    // Each entry is flushed as it is written, so it does not wait for the next one or for detach.
    EXPECT_EQ(1, sink.Flushes);

    // Midnight prints as 12 AM.
    KOVAclock::set(COLdateTime(2008, 3, 1, 0, 5, 9));
    sink.Text.clear();
    KOVAlog::instance().write(3, "x");
    KOVAlog::instance().detach();
    EXPECT_EQ(header("Saturday, March 1st, 2008 @ 12:05:09 AM") + "\r\nx\r\n", sink.Text);
}

TEST_F(KOVAlogTest, Levels) {
    // An entry is written when its level is at least 1 and no higher than the configured level.
    // With 3 configured, levels 1 to 3 pass while 0, -1 and 4 are dropped; with 0 or -1 configured
    // nothing passes, not even an entry whose level equals the setting.
    const struct {
        int32_t Configured;
        int32_t Level;
        bool Written;
    } cases[] = {
        {3, 0, false},  {3, 1, true},  {3, 2, true},   {3, 3, true},   {3, 4, false},
        {3, -1, false}, {2, 3, false}, {2, 2, true},   {5, 3, true},   {1, 1, true},
        {1, 2, false},  {0, 1, false}, {-1, 1, false}, {-1, 0, false}, {-1, -1, false},
    };
    for (const auto& c : cases) {
        KOVAtestSink sink;
        COLostream stream(sink);
        KOVAlog::instance().attach(stream);
        KOVAlog::instance().setLevel(c.Configured);
        KOVAlog::instance().write(c.Level, "text");
        // The stream and its sink end with this round of the loop, so the log has to let go of
        // them first.
        KOVAlog::instance().detach();
        EXPECT_EQ(c.Written, !sink.Text.empty()) << "configured " << c.Configured << ", level " << c.Level;
    }
    // The written level 1 cases also went to the error handler; taking them empties the mailbox.
    KOVAtestMailbox::take();
}

TEST_F(KOVAlogTest, LineEndsOfTheText) {
    // A "\n" gains a "\r" only where none stands before it, and a lone "\r" stays as it is. The
    // entry's own line end is added whole, so "ends\r" comes out as "ends\r\r\n".
    const struct {
        std::string Text;
        std::string Written;
    } cases[] = {
        {"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"a\rb", "a\rb"}, {"\nb", "\r\nb"}, {"ends\r", "ends\r"},
    };
    for (const auto& c : cases) {
        KOVAtestSink sink;
        COLostream stream(sink);
        KOVAlog::instance().attach(stream);
        KOVAlog::instance().write(2, c.Text.c_str());
        KOVAlog::instance().detach();
        EXPECT_EQ(header() + "\r\n" + c.Written + "\r\n", sink.Text) << testing::PrintToString(c.Text);
    }
}

TEST_F(KOVAlogTest, ErrorEntriesGoToTheMailerOnce) {
    KOVAtestSink sink;
    COLostream stream(sink);
    KOVAlog::instance().attach(stream);
    KOVAlog::instance().write(2, "progress");
    KOVAlog::instance().write(1, "Service: Error while running:\nline two");
    KOVAlog::instance().write(3, "contents");
    KOVAlog::instance().write(1, "second error");
    // The mailed text differs from the logged bytes: a bare "\n" follows the header, the text's
    // line ends stay as given, and no line end closes it.
    const std::vector<std::string> expected = {header() + "\nService: Error while running:\nline two",
                                               header() + "\nsecond error"};
    EXPECT_EQ(expected, KOVAtestMailbox::take());

    // Nothing written, nothing mailed.
    KOVAlog::instance().setLevel(0);
    KOVAlog::instance().write(1, "dropped");
    // With the level back at 3, only the detached stream can keep the next entry from the mailer.
    KOVAlog::instance().setLevel(3);
    KOVAlog::instance().detach();
    KOVAlog::instance().write(1, "detached");
    EXPECT_TRUE(KOVAtestMailbox::take().empty());
}

TEST_F(KOVAlogTest, NothingBeforeAttachOrAfterDetach) {
    KOVAtestSink first;
    COLostream firstStream(first);
    // An entry written with no stream attached is dropped, not held back: the first sink ends up
    // with "one" alone.
    KOVAlog::instance().write(2, "before");
    KOVAlog::instance().attach(firstStream);
    KOVAlog::instance().write(2, "one");

    KOVAtestSink second;
    COLostream secondStream(second);
    // Read after the write, which flushes too, so that the one extra flush below can come only
    // from the second attach.
    const int flushes = first.Flushes;
    KOVAlog::instance().attach(secondStream); // flushes the stream it replaces
    EXPECT_EQ(flushes + 1, first.Flushes);
    KOVAlog::instance().write(2, "two");
    KOVAlog::instance().detach();
    KOVAlog::instance().write(2, "after");

    EXPECT_EQ(header() + "\r\none\r\n", first.Text);
    EXPECT_EQ(header() + "\r\ntwo\r\n", second.Text);
}

TEST_F(KOVAlogTest, StandardOutputShowsCrLf) {
    testing::internal::CaptureStdout();
    KOVAlog::instance().attach(COLcout);
    KOVAlog::instance().write(2, "KOVA MS: Installing.\nstep");
    KOVAlog::instance().detach();
    const std::string printed = testing::internal::GetCapturedStdout();
    // COLcout outlives this test and attach changed its line ends, so they are set back here.
    COLcout.setNewLine("\n");
    EXPECT_EQ(header() + "\r\nKOVA MS: Installing.\r\nstep\r\n", printed);
}

// Throws from the step named: a sink whose disk has gone.
class FailingSink : public KOVAtestSink {
public:
    explicit FailingSink(bool inWrite) : InWrite(inWrite) {}
    uint32_t write(const void* data, uint32_t count) override {
        if (InWrite && Failing) {
            throw COLerror("write failed", 28);
        }
        return KOVAtestSink::write(data, count);
    }
    void flush() override {
        if (!InWrite && Failing) {
            throw COLerror("flush failed", 28);
        }
        KOVAtestSink::flush();
    }
    bool InWrite;
    // Cleared to let the same sink recover while it stays attached.
    bool Failing = true;
};

void throwingHandler(const COLstring&) { throw COLerror("the mailer failed", 1); }

TEST_F(KOVAlogTest, AFailingStreamOrHandlerNeverReachesTheWriter) {
    for (const bool inWrite : {true, false}) {
        SCOPED_TRACE(inWrite ? "write fails" : "flush fails");
        FailingSink sink(inWrite);
        COLostream stream(sink);
        KOVAlog::instance().attach(stream);
        EXPECT_NO_THROW(KOVAlog::instance().write(1, "lost"));
        EXPECT_NO_THROW(KOVAlog::instance().write(2, "lost too"));
        // The mail is the one way left to tell of the error.
        EXPECT_EQ(std::vector<std::string>{header() + "\nlost"}, KOVAtestMailbox::take());
        sink.Failing = false;
        // When only the flush fails, the lost entries may already have reached the sink.
        sink.Text.clear();
        KOVAlog::instance().write(1, "kept");
        // The log recovers without a new attach, and nothing of the lost entries turns up late.
        EXPECT_EQ(header() + "\r\nkept\r\n", sink.Text);
        // This also empties the mailbox, since the next round expects "lost" to be the only mail
        // in it.
        EXPECT_EQ(1u, KOVAtestMailbox::take().size());
        sink.Failing = true;
        EXPECT_NO_THROW(KOVAlog::instance().detach());
    }
    KOVAtestSink sink;
    COLostream stream(sink);
    KOVAlog::instance().attach(stream);
    KOVAlog::setErrorHandler(&throwingHandler);
    EXPECT_NO_THROW(KOVAlog::instance().write(1, "mailed"));
    // The handler's exception costs the log nothing: the entry is there in full.
    EXPECT_EQ(header() + "\r\nmailed\r\n", sink.Text);
    KOVAlog::instance().detach();
}

} // namespace
