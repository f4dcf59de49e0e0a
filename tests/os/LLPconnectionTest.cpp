// Tests of the LLP framing: frames written whole, and incoming streams cut into messages however
// the reads split them, against a plain loopback peer.
#include "LLPconnection.h"

#include "COLbinaryBuffer.h"
#include "COLerror.h"
#include "LLPframeBudget.h"
#include "LLPtestSupport.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

using Strings = std::vector<std::string>;

// The ignored bytes follow on a line of their own, so a test gets the expected report by adding
// their escaped form to this text.
const std::string Ignored =
    "The following incoming data will be ignored because it was not preceded by the LLP "
    "Header character 0x0B:\n";

/// Records messages, reports and reads; a test waits for them.
class RecordingLLP : public LLPconnection {
public:
    // The connection has to end and its last callback return while this class's members still
    // exist. The callbacks use Mutex and the lists, which are destroyed before the base class's
    // destructor runs.
    ~RecordingLLP() override {
        NETconnection::disconnect();
        waitUntilUnused();
    }
    void onReadable() override {
        // The base goes first and without the lock, since handlers it may call lock the same
        // mutex, which one thread cannot lock twice. Counting afterwards means that a read is
        // counted only once it has been dealt with.
        LLPconnection::onReadable();
        std::lock_guard<std::mutex> guard(Mutex);
        ++Reads;
        Changed.notify_all();
    }
    void onMessage(const COLbinaryBuffer& message) override {
        // Built with the size, because a message may contain zero bytes.
        std::string text(reinterpret_cast<const char*>(message.start()), message.size());
        if (Throw) {
            // Thrown before anything is recorded, so such a message never appears in Messages.
            throw COLerror("boom", 7);
        }
        if (PauseOnMessage) {
            // Pauses before the message is recorded, so a test woken by the message already finds
            // the reads paused.
            pauseReading();
        }
        std::lock_guard<std::mutex> guard(Mutex);
        Messages.push_back(text);
        Changed.notify_all();
    }
    void onIgnoredData(const char* text) override {
        std::lock_guard<std::mutex> guard(Mutex);
        Reports.push_back(text);
        Changed.notify_all();
    }
    void onMessageTooLong(const unsigned char* head, uint32_t count) override {
        std::lock_guard<std::mutex> guard(Mutex);
        Heads.emplace_back(reinterpret_cast<const char*>(head), count);
        Changed.notify_all();
    }
    void onFrameClose(EFrameClose reason, uint64_t collected) override {
        std::lock_guard<std::mutex> guard(Mutex);
        // Kept as the reason's number and the bytes collected: "0:2000" is reason 0 after 2000
        // bytes.
        FrameCloses.push_back(std::to_string(reason) + ":" + std::to_string(collected));
        Changed.notify_all();
    }
    // Not recorded; where a test needs to know that a connection has failed, it watches
    // isConnected.
    void onError(const NETexception&) override {}
    void onConnect() override {
        std::lock_guard<std::mutex> guard(Mutex);
        ++Connects;
        Changed.notify_all();
    }
    /// Waits up to 10 s until the condition, under the lock, holds.
    bool waitUntil(const std::function<bool()>& condition) {
        std::unique_lock<std::mutex> guard(Mutex);
        // The condition runs with Mutex held, so it must read the fields directly; calling reads()
        // or messages() in it would lock the mutex a second time. The result is false if the
        // condition still does not hold after the 10 s.
        return Changed.wait_for(guard, std::chrono::seconds(10), condition);
    }
    int reads() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Reads;
    }
    // Hands out a copy made under the lock, so that a test can compare it while callbacks go on
    // adding.
    Strings messages() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Messages;
    }
    Strings reports() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Reports;
    }
    // Reads and Connects are left alone, since tests compare them with an earlier value and not
    // with 0. Heads and FrameCloses are kept as well.
    void clear() {
        std::lock_guard<std::mutex> guard(Mutex);
        Messages.clear();
        Reports.clear();
    }

    // Atomic because the tests set it without the lock while the handlers read it.
    std::atomic<bool> Throw{false};
    /// Each message pauses the reads.
    std::atomic<bool> PauseOnMessage{false};
    // The callbacks change the counts and lists below under this lock and then notify Changed,
    // which makes waitUntil check its condition again.
    std::mutex Mutex;
    std::condition_variable Changed;
    int Reads = 0;
    int Connects = 0;
    Strings Messages;
    Strings Reports;
    Strings Heads;
    Strings FrameCloses;
};

/// A framing connection to a plain peer that sends it bytes read by read.
class LLPframingThreads : public ::testing::Test {
protected:
    void SetUp() override { connectAgain(); }
    // A test that closes the peer itself sets Peer to -1, so the descriptor is not closed twice.
    void TearDown() override {
        if (Peer >= 0) {
            ::close(Peer);
        }
    }
    void connectAgain() {
        // Taken before the connect, so that a reconnect is not satisfied by an earlier one: the
        // second call sees 1 here and waits for 2.
        const int connects = Connection.Connects;
        Connection.connect("127.0.0.1", Server.Port);
        Peer = Server.accept();
        ASSERT_GE(Peer, 0);
        // The accept alone does not show that the connection's own side has finished connecting,
        // so its onConnect is waited for too.
        ASSERT_TRUE(Connection.waitUntil([&] { return Connection.Connects > connects; }));
    }
    /// Sends each chunk so that it arrives in a read of its own (chunks are shorter than a read).
    void feed(const Strings& chunks) {
        for (const std::string& chunk : chunks) {
            // The count is taken before the write, and the next chunk is sent only after it has
            // grown. Otherwise two chunks could join in the socket and arrive in one read.
            const int reads = Connection.reads();
            ASSERT_TRUE(writePlain(Peer, chunk));
            ASSERT_TRUE(Connection.waitUntil([&] { return Connection.Reads > reads; }));
        }
    }
    /// Waits until count messages and reports in all have come.
    void waitForResults(size_t count) {
        // Both lists count together from the last clear(), so a test that does not clear has to
        // include its earlier results. Surplus results do not fail here but in the comparison of
        // the lists.
        ASSERT_TRUE(Connection.waitUntil(
            [&] { return Connection.Messages.size() + Connection.Reports.size() >= count; }));
    }

    PlainListener Server;
    // Declared after Server and so destroyed before it: the connection ends while its listener
    // still exists.
    RecordingLLP Connection;
    int Peer = -1;
};

// One stream and its expected outcome: each chunk arrives in a read of its own, and messages and
// reports must match in number and order.
struct FramingCase {
    const char* name;
    Strings chunks;
    Strings messages;
    Strings reports;
};

// Needed for literals with a zero byte, where the constructor without a size would stop.
std::string bytes(const char* text, size_t size) { return std::string(text, size); }

TEST_F(LLPframingThreads, StreamsAreCutIntoMessagesHoweverTheReadsSplitThem) {
    // The literals are broken up because a hex escape takes in every hex digit after it: "\x0bABC"
    // would be one oversized escape. In the split cases a 0x1C that ends a read stays undecided
    // until the next byte, which either completes the trailer or makes both bytes data.
    const std::vector<FramingCase> cases = {
        {"whole frame in one read",
         {"\x0b"
          "ABC\x1c\x0d"},
         {"ABC"},
         {}},
        {"frame split inside the message",
         {"\x0b"
          "AB",
          "C\x1c\x0d"},
         {"ABC"},
         {}},
        {"trailer split between reads",
         {"\x0b"
          "ABC\x1c",
          "\x0d"},
         {"ABC"},
         {}},
        {"header alone, then the rest", {"\x0b", "ABC", "\x1c", "\x0d"}, {"ABC"}, {}},
        {"0x1C without 0x0D is data",
         {"\x0b"
          "A\x1c"
          "B\x1c\x0d"},
         {"A\x1c"
          "B"},
         {}},
        {"0x1C ending a read without 0x0D next",
         {"\x0b"
          "A\x1c",
          "B\x1c\x0d"},
         {"A\x1c"
          "B"},
         {}},
        {"a second header inside a frame is data",
         {"\x0b"
          "A\x0b"
          "B\x1c\x0d"},
         {"A\x0b"
          "B"},
         {}},
        {"two frames in one read",
         {"\x0b"
          "A\x1c\x0d\x0b"
          "B\x1c\x0d"},
         {"A", "B"},
         {}},
        {"the empty message", {"\x0b\x1c\x0d"}, {""}, {}},
        // A zero byte must not hide the trailer: the frames stay apart.
        {"zero byte inside a frame",
         {bytes("\x0b"
                "A\0B\x1c\x0d\x0b"
                "C\x1c\x0d",
                10)},
         {bytes("A\0B", 3), "C"},
         {}},
        {"leading garbage is reported",
         {"abcd\x0b"
          "A\x1c\x0d"},
         {"A"},
         {Ignored + "abcd"}},
        {"garbage between frames is reported",
         {"\x0b"
          "A\x1c\x0d\r\nxy\x0b"
          "B\x1c\x0d"},
         {"A", "B"},
         {Ignored + "\\r\\nxy"}},
        {"garbage without any header", {"zz"}, {}, {Ignored + "zz"}},
        {"control bytes are shown escaped",
         {"\x01\x7f\\\t\x0b"
          "A\x1c\x0d"},
         {"A"},
         {Ignored + "\\x01\\x7F\\\\\\t"}},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the records are cleared. The rows share one connection, so a frame left open by one
        // row would spoil the next.
        Connection.clear();
        feed(c.chunks);
        waitForResults(c.messages.size() + c.reports.size());
        EXPECT_EQ(c.messages, Connection.messages());
        EXPECT_EQ(c.reports, Connection.reports());
    }
}

TEST_F(LLPframingThreads, EverySplitOfAStreamGivesTheSameMessages) {
    // 25 bytes in all: 2 of garbage, frames of 10 and 3, 2 more of garbage and a frame of 8. The
    // loop therefore tries the splits 1 to 24.
    const std::string stream = "xx" + llpFrame("MSH|one") + llpFrame("") + "\r\n" +
                               llpFrame("two\x1c"
                                        "2");
    const Strings messages = {"MSH|one", "",
                              "two\x1c"
                              "2"};
    const Strings reports = {Ignored + "xx", Ignored + "\\r\\n"};
    for (size_t split = 1; split < stream.size(); ++split) {
        SCOPED_TRACE(split);
        Connection.clear();
        feed({stream.substr(0, split), stream.substr(split)});
        // Three messages and two runs of garbage make 5. A split inside a run, at 1 or 16, gives a
        // sixth result, which is in as well because feed has waited for both reads.
        waitForResults(5);
        EXPECT_EQ(messages, Connection.messages());
        // Garbage cut by the split comes in two reports; their bytes together are the same.
        std::string reported;
        for (const std::string& report : Connection.reports()) {
            ASSERT_EQ(0u, report.compare(0, Ignored.size(), Ignored));
            // Each part of a cut run carries the whole introduction, which has to come off before
            // the parts are joined.
            reported += report.substr(Ignored.size());
        }
        EXPECT_EQ("xx\\r\\n", reported);
    }
    // One byte at a time.
    Connection.clear();
    Strings singles;
    for (char byte : stream) {
        singles.push_back(std::string(1, byte));
    }
    feed(singles);
    // Reports count towards this number too, but feed has already waited for the read of the last
    // byte, so the messages are complete. The reports are not compared, as single bytes of garbage
    // may come in reports of their own.
    waitForResults(messages.size());
    EXPECT_EQ(messages, Connection.messages());
}

TEST_F(LLPframingThreads, AFrameLongerThanAReadIsCollected) {
    const std::string message = pattern(100000);
    // Written directly and not through feed, whose chunks must be shorter than a read.
    ASSERT_TRUE(writePlain(Peer, llpFrame(message) + llpFrame("next")));
    waitForResults(2);
    EXPECT_EQ((Strings{message, "next"}), Connection.messages());
    EXPECT_EQ(Strings{}, Connection.reports());
}

TEST_F(LLPframingThreads, AFramePastTheSizeLimitIsDroppedAndTheNextOneKept) {
    Connection.setMaxFrameSize(10);
    EXPECT_EQ(10u, Connection.maxFrameSize());
    const std::string tooLong = "An incoming LLP message was dropped because it is longer than 10 bytes";
    // At the limit, also with the trailer split.
    feed({llpFrame("0123456789"),
          "\x0b"
          "0123456789\x1c",
          "\x0d"});
    waitForResults(2);
    EXPECT_EQ((Strings{"0123456789", "0123456789"}), Connection.messages());

    // Past it in one read, and over several reads: the rest of the frame is skipped silently up
    // to its trailer, a 0x0B inside it too, and what follows is read as it would be after any frame.
    Connection.clear();
    feed({llpFrame("0123456789A") + llpFrame("ok"),
          "\x0b"
          "01234567",
          "89ABCDEF",
          "GH\x0b"
          "IJ\x1c",
          "\x0d"
          "trailing" +
              llpFrame("ok2")});
    waitForResults(5);
    EXPECT_EQ((Strings{"ok", "ok2"}), Connection.messages());
    const Strings reports = Connection.reports();
    ASSERT_EQ(3u, reports.size());
    // The count covers the message bytes in hand when the limit was passed, without header or
    // trailer. The first frame has all 11 in one read. The second has 8 after its first read,
    // which is within 10, and 16 after the next; what follows is skipped and not counted.
    EXPECT_EQ(tooLong + " (11 bytes received so far).", reports[0]);
    EXPECT_EQ(tooLong + " (16 bytes received so far).", reports[1]);
    EXPECT_EQ(Ignored + "trailing", reports[2]);

    // One byte past it, a 0x1C right before the trailer: message data like any other.
    Connection.clear();
    // Ten digits and the 0x1C make 11 bytes, one past the limit. The reader meets 0x1C 0x1C 0x0D,
    // and only the second 0x1C belongs to the trailer.
    feed({llpFrame("0123456789\x1c") + llpFrame("ok3")});
    waitForResults(2);
    EXPECT_EQ((Strings{"ok3"}), Connection.messages());
    EXPECT_EQ((Strings{tooLong + " (11 bytes received so far)."}), Connection.reports());
}

TEST_F(LLPframingThreads, AFramePastTheSizeLimitHandsOnItsFirstBytes) {
    const std::string large = pattern(10000);
    const struct {
        const char* Name;
        uint32_t Limit;
        Strings Chunks;
        // What had been collected when the limit was passed, cut to TooLongHeadSize. Over several
        // reads that is 8 + 8 = 16 bytes, and the third read adds nothing.
        std::string Head;
    } cases[] = {
        {"in one read", 10, {llpFrame("0123456789A")}, "0123456789A"},
        {"over reads",
         10,
         {"\x0b"
          "01234567",
          "89ABCDEF", "GH\x1c\x0d"},
         "0123456789ABCDEF"},
        {"long", 5000, {"\x0b" + large + "\x1c\x0d"}, large.substr(0, LLPframeReader::TooLongHeadSize)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        Connection.setMaxFrameSize(row.Limit);
        {
            // clear() does not empty Heads, so the test does it here under the lock the callbacks
            // use.
            std::lock_guard<std::mutex> guard(Connection.Mutex);
            Connection.Heads.clear();
        }
        // The long frame may take several reads, which feed does not allow for, so single chunks
        // are written directly; only chunks that must arrive apart go through feed.
        if (row.Chunks.size() == 1) {
            ASSERT_TRUE(writePlain(Peer, row.Chunks[0]));
        } else {
            feed(row.Chunks);
        }
        ASSERT_TRUE(Connection.waitUntil([&] { return !Connection.Heads.empty(); }));
        EXPECT_EQ(Strings{row.Head}, Connection.Heads);
    }
}

TEST_F(LLPframingThreads, TheBudgetTakesRoomFromTheAddressHoldingMoreThanTheAsker) {
    // Room for two kilobytes of one frame and one of another, with their header bytes.
    LLPframeBudget budget(3100);
    // The other connection's peer is at another address.
    PlainListener otherServer("127.0.0.2");
    RecordingLLP other;
    other.connect("127.0.0.2", otherServer.Port);
    const int otherPeer = otherServer.accept();
    ASSERT_GE(otherPeer, 0);
    ASSERT_TRUE(other.waitUntil([&] { return other.Connects > 0; }));
    Connection.setFrameBudget(&budget);
    other.setFrameBudget(&budget);
    // Connection belongs to the fixture and outlives the budget, which is local to this test.
    // Declared after the budget, this guard is destroyed before it and detaches the connection
    // even when an ASSERT leaves the test early.
    struct Detach {
        RecordingLLP& Connection;
        ~Detach() { Connection.setFrameBudget(nullptr); }
    } detach{Connection};
    // Does for the second connection what feed does for the first; waiting for the read means that
    // the budget has been charged before it is checked.
    auto feedOther = [&](const std::string& chunk) {
        const int reads = other.reads();
        ASSERT_TRUE(writePlain(otherPeer, chunk));
        ASSERT_TRUE(other.waitUntil([&] { return other.Reads > reads; }));
    };
    const std::string kilobyte(1000, 'k');
    feed({"\x0b" + kilobyte, kilobyte});
    // The header byte is not charged: 2001 bytes were sent and 2000 are held.
    EXPECT_EQ(2000u, budget.held());
    feedOther("\x0b" + kilobyte);
    EXPECT_EQ(3000u, budget.held());
    // Half a kilobyte more does not fit, and 127.0.0.1 holds more than 127.0.0.2 would: it goes,
    // though the other address asks for the room.
    feedOther(kilobyte.substr(500));
    EXPECT_TRUE(Connection.waitUntil([&] { return !Connection.FrameCloses.empty(); }));
    EXPECT_EQ(Strings{"0:2000"}, Connection.FrameCloses);
    EXPECT_TRUE(eventually([&] { return !Connection.isConnected(); }));
    // 3000 less the 2000 given back, plus the 500 asked for.
    EXPECT_EQ(1500u, budget.held());
    EXPECT_EQ(1500u, budget.heldBy(inet_addr("127.0.0.2")));
    // Alone, an address may use the whole budget; past it, its own reader goes.
    feedOther(kilobyte);
    // 1500 + 1000 + 600 fills the budget to exactly 3100, which is still allowed; the single byte
    // sent next is the one too many.
    feedOther(kilobyte.substr(400));
    EXPECT_EQ(3100u, budget.held());
    EXPECT_TRUE(other.isConnected());
    feedOther("k");
    EXPECT_TRUE(eventually([&] { return !other.isConnected(); }));
    EXPECT_EQ(Strings{"0:3100"}, other.FrameCloses);
    EXPECT_EQ(0u, budget.held());
    // Room is made before new bytes are charged, so even the peak stays within the budget and does
    // not touch 3500 for a moment.
    EXPECT_LE(budget.peak(), 3100u);
    EXPECT_EQ(Strings{}, other.Messages);
    ::close(otherPeer);
}

TEST_F(LLPframingThreads, LongIgnoredDataIsCappedInTheReport) {
    // The cap applies to the bytes shown; the report still gives the full count, and the frame
    // behind the garbage is read as usual.
    feed({std::string(1000, 'x') + llpFrame("A")});
    waitForResults(2);
    EXPECT_EQ(
        (Strings{Ignored + std::string(LLPconnection::MaxReportedBytes, 'x') + "... (1000 bytes in all)"}),
        Connection.reports());
    EXPECT_EQ((Strings{"A"}), Connection.messages());
}

TEST_F(LLPframingThreads, AnErrorInAHandlerDropsTheMessageAndIsReported) {
    Connection.Throw = true;
    feed({llpFrame("A")});
    waitForResults(1);
    EXPECT_EQ((Strings{"Exception while processing LLP message: boom"}), Connection.reports());
    Connection.Throw = false;
    // Sent on the same connection: an error in a handler costs one message and neither the
    // connection nor the frames after it.
    feed({llpFrame("B")});
    // The report about the first frame still counts, so the second result is the message B.
    waitForResults(2);
    EXPECT_EQ((Strings{"B"}), Connection.messages());
}

TEST_F(LLPframingThreads, AFrameCutOffByTheConnectionsEndIsDroppedNotGluedToTheNext) {
    feed({"\x0b"
          "partial"});
    ::close(Peer);
    Peer = -1;
    // No further data comes; the end of the connection alone brings the report. Its 7 bytes are
    // those of "partial", without the header.
    waitForResults(1);
    EXPECT_EQ(
        (Strings{"An incomplete LLP message was dropped because the connection closed (7 bytes received)."}),
        Connection.reports());
    ASSERT_TRUE(eventually([&] { return !Connection.isConnected(); }));

    Connection.clear();
    connectAgain();
    // Had the 7 bytes been kept, this would complete them to the message "partialrest". With no
    // header of its own the text is garbage instead, trailer included.
    feed({"rest\x1c\x0d" + llpFrame("B")});
    waitForResults(2);
    EXPECT_EQ((Strings{"B"}), Connection.messages());
    EXPECT_EQ((Strings{Ignored + "rest\\x1C\\r"}), Connection.reports());
}

TEST_F(LLPframingThreads, APausedConnectionClosesWhenItsPeerFailsAndDropsWhatItLeftUnread) {
    Connection.PauseOnMessage = true;
    feed({llpFrame("A")});
    waitForResults(1);
    ASSERT_TRUE(Connection.isReadingPaused());
    // Waits in the socket, unread; then the peer resets.
    ASSERT_TRUE(writePlain(Peer, llpFrame("B") + "\x0b" + "partial"));
    // Lingering switched on with a time of 0 makes close send a reset instead of an orderly end.
    const linger abortive{1, 0};
    ASSERT_EQ(0, setsockopt(Peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive));
    ::close(Peer);
    Peer = -1;
    EXPECT_TRUE(eventually([&] { return !Connection.isConnected(); }));
    // B had arrived whole but was still unread at the reset, so it is lost, and the partial frame
    // brings no message either.
    EXPECT_EQ((Strings{"A"}), Connection.messages());

    Connection.PauseOnMessage = false;
    Connection.clear();
    // resumeReading is not called: a new connection has to read even though the last one ended
    // while paused.
    connectAgain();
    feed({llpFrame("C")});
    waitForResults(1);
    EXPECT_EQ((Strings{"C"}), Connection.messages());
}

TEST_F(LLPframingThreads, APausedConnectionReadsWhatCameBeforeItsPeersEndOnceItGoesOn) {
    Connection.PauseOnMessage = true;
    feed({llpFrame("A")});
    waitForResults(1);
    ASSERT_TRUE(Connection.isReadingPaused());
    // A batch sender: the rest of its messages, then the end of its stream.
    ASSERT_TRUE(writePlain(Peer, llpFrame("B") + llpFrame("C") + "\x0b" + "partial"));
    // Ends the sending half only. Unlike a reset, this leaves the bytes sent before it readable.
    ASSERT_EQ(0, ::shutdown(Peer, SHUT_WR));
    // Nothing is supposed to happen here, so there is no event to wait for; the pause gives a
    // wrong read or an early close time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Connection.isConnected());
    EXPECT_EQ((Strings{"A"}), Connection.messages());
    // Cleared before the reads go on, or message B would pause them again.
    Connection.PauseOnMessage = false;
    Connection.resumeReading();
    // A, which still counts, then B, C and the report about the partial frame.
    waitForResults(4);
    EXPECT_EQ((Strings{"A", "B", "C"}), Connection.messages());
    EXPECT_EQ(
        (Strings{"An incomplete LLP message was dropped because the connection closed (7 bytes received)."}),
        Connection.reports());
    EXPECT_TRUE(eventually([&] { return !Connection.isConnected(); }));
}

TEST_F(LLPframingThreads, WriteMessageSendsOneWholeFrame) {
    // The frame adds one header and two trailer bytes, so 0, 3 and 70000 bytes of message are read
    // back as 3, 6 and 70003.
    Connection.writeMessage("", 0);
    EXPECT_EQ("\x0b\x1c\x0d", readPlain(Peer, 3));
    Connection.writeMessage("A\0B", 3);
    EXPECT_EQ(bytes("\x0b"
                    "A\0B\x1c\x0d",
                    6),
              readPlain(Peer, 6));
    const std::string large = pattern(70000);
    Connection.writeMessage(large.data(), large.size());
    EXPECT_EQ(llpFrame(large), readPlain(Peer, large.size() + 3));
}

} // namespace

TEST_F(LLPframingThreads, ALargeMessageDoesNotKeepItsBufferAfterItIsDelivered) {
    EXPECT_EQ(LLPconnection::StandardMessageSize, Connection.messageCapacity());
    const std::string large = pattern(1 << 20);
    // The small frames come right behind the large one, so the capacity is checked after later
    // messages have used the connection as well.
    ASSERT_TRUE(writePlain(Peer, llpFrame(large) + llpFrame("small") + llpFrame("smaller")));
    waitForResults(3);
    EXPECT_EQ((Strings{large, "small", "smaller"}), Connection.messages());
    EXPECT_EQ(LLPconnection::StandardMessageSize, Connection.messageCapacity());

    // A frame dropped for its size gives its buffer back too.
    Connection.clear();
    Connection.setMaxFrameSize(200000);
    ASSERT_TRUE(writePlain(Peer, llpFrame(large) + llpFrame("after")));
    // The report about the dropped frame and the message after it.
    waitForResults(2);
    EXPECT_EQ(Strings{"after"}, Connection.messages());
    EXPECT_EQ(LLPconnection::StandardMessageSize, Connection.messageCapacity());
}

TEST_F(LLPframingThreads, TheMessageBufferIsMadeByAMessageAndGivenBackOnceItGrewPastItsStartSize) {
    // A connection that has not yet received a message holds no buffer.
    EXPECT_FALSE(Connection.holdsMessageBuffer());
    const std::string overStart = llpFrame(pattern(LLPconnection::StandardMessageSize + 500));
    const struct {
        std::string frames;
        size_t messages;
        // The state after the last frame of the row. In the last row the grown buffer is given
        // back, and the small frame behind it then makes a new one, so one is held.
        bool held;
    } cases[] = {
        {llpFrame("small"), 1, true},
        // Grown past its start size for one message, and given back once that is delivered.
        {overStart, 1, false},
        {llpFrame(""), 1, true},
        {overStart + llpFrame("after"), 2, true},
    };
    // Runs on over the rows because nothing is cleared between them: 1, 2, 3, then 5.
    size_t results = 0;
    for (const auto& test : cases) {
        ASSERT_TRUE(writePlain(Peer, test.frames));
        results += test.messages;
        waitForResults(results);
        EXPECT_EQ(test.held, Connection.holdsMessageBuffer()) << test.frames.size() << " bytes";
    }
    // A frame dropped for its size gives its buffer back as well.
    Connection.setMaxFrameSize(3000);
    ASSERT_TRUE(writePlain(Peer, llpFrame(pattern(5000))));
    // One more result, the report that the 5000 bytes are over the limit of 3000.
    waitForResults(results + 1);
    EXPECT_FALSE(Connection.holdsMessageBuffer());
    // The capacity reads as the start size even when no buffer is held, so only holdsMessageBuffer
    // can tell a returned buffer from one kept at that size.
    EXPECT_EQ(LLPconnection::StandardMessageSize, Connection.messageCapacity());
}
