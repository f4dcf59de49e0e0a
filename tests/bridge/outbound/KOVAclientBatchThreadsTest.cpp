// Tests of the delivery thread's batches: one listing gives the files of a batch in the order they
// were made, and what happens to them meanwhile (taken by another process, unreadable, a route
// added) does not stop the batch or change which file goes next.
#include "KOVAclientTestSupport.h"

#include "COLerror.h"
#include "KOVAclientThread.h"

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

const std::string Prefix = "Client \"Client 1\"";

/// A delivery thread with small batches whose reads of the names in Unreadable fail.
class SmallBatchThread : public KOVAclientThread {
public:
    SmallBatchThread(Configuration* configuration, Client* client, uint32_t limit)
        : KOVAclientThread(configuration, client) {
        setBatchLimit(limit);
    }
    ~SmallBatchThread() override { stop(); }

    /// Set before the start.
    std::set<std::string> Unreadable;

    COLsimpleBuffer readIncomingFile(const COLstring& path, uint64_t size) override {
        const std::string text(path.c_str());
        if (Unreadable.count(text.substr(text.rfind('/') + 1)) != 0) {
            throw COLerror("Cannot open " + path + ": Permission denied", 13);
        }
        return KOVAclientThread::readIncomingFile(path, size);
    }
};

class KOVAclientBatchThreads : public KOVAclientFixture {
protected:
    /// Drops the files in this order, each made after the one before, with last writes ten
    /// seconds back so that the thread takes them at once (in the same order, where the file
    /// system keeps no birth time); returns the messages by name.
    std::map<std::string, std::string> dropInOrder(const std::vector<std::string>& names) {
        std::map<std::string, std::string> messages;
        timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        long long step = 0;
        for (const std::string& name : names) {
            messages[name] = messageWithId(name);
            const std::string path = KOVAms->deliver(name, messages[name]);
            ++step;
            timespec times[2];
            times[0].tv_sec = now.tv_sec - 10 + step / 1000;
            times[0].tv_nsec = (step % 1000) * 1000000;
            times[1] = times[0];
            EXPECT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
            // Birth times come from the kernel's coarse clock: a tick (up to 10 ms) apart at least.
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        return messages;
    }
    /// Sets the file's last write ten seconds back: old enough to be taken at once.
    static void backdate(const std::string& path) {
        timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 10;
        times[1] = times[0];
        EXPECT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
    }
    /// The messages of the names, in that order.
    static std::vector<std::string> messagesOf(const std::vector<std::string>& names) {
        std::vector<std::string> messages;
        for (const std::string& name : names) {
            messages.push_back(messageWithId(name));
        }
        return messages;
    }
    /// Waits until the names are gone from the incoming directory; false after 20 s.
    bool waitUntilGone(const std::vector<std::string>& names) {
        for (int wait = 0; wait < 2000; ++wait) {
            bool any = false;
            for (const std::string& name : names) {
                any = any || exists(incoming(name));
            }
            if (!any) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(KOVAclientBatchThreads, FilesGoInTheOrderTheyWereMadeAcrossBatches) {
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    peerAt(peer.Port);
    // Made in the reverse of the name order, and more than two batches of three: the first batch
    // must hold the three made first, not the first three listed.
    const std::vector<std::string> made = {"CPA.7", "CPA.6", "CPA.10", "CPA.5", "CPA.4", "CPA.3", "CPA.2"};
    dropInOrder(made);
    SmallBatchThread delivering(&Config, &client(), 3);
    delivering.start();
    ASSERT_TRUE(peer.waitForFrames(made.size()));
    delivering.stop();
    EXPECT_EQ(messagesOf(made), peer.frames());
    EXPECT_EQ(0u, countInLog("Error"));
}

TEST_F(KOVAclientBatchThreads, AFileTakenByAnotherProcessMidBatchIsSkippedWithoutAnError) {
    const struct {
        const char* What;
        uint32_t Limit;
        std::vector<std::string> Made;
        size_t Frame; // removed while the peer holds this frame
        std::string Removed;
        std::vector<std::string> Sent;
    } cases[] = {
        {"described by the listing of its batch",
         KOVAclientThread::MaxBatch,
         {"CPA.1", "CPA.2", "CPA.3"},
         0,
         "CPA.2",
         {"CPA.1", "CPA.3"}},
        {"remembered from an earlier listing",
         2,
         {"CPA.1", "CPA.2", "CPA.3", "CPA.4"},
         2,
         "CPA.4",
         {"CPA.1", "CPA.2", "CPA.3"}},
    };
    size_t goneEntries = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ScriptedPeer peer([&](const std::string& message, size_t count) {
            if (count == c.Frame) {
                ::unlink(incoming(c.Removed).c_str()); // listed with the batch, gone before its turn
            }
            return ackOf(message);
        });
        peerAt(peer.Port);
        dropInOrder(c.Made);
        SmallBatchThread delivering(&Config, &client(), c.Limit);
        delivering.start();
        ASSERT_TRUE(peer.waitForFrames(c.Sent.size()));
        ASSERT_TRUE(waitUntilGone(c.Made));
        delivering.stop();
        EXPECT_EQ(messagesOf(c.Sent), peer.frames());
        EXPECT_EQ(++goneEntries,
                  countInLog(Prefix + ": The incoming file is gone; another process took it."));
        EXPECT_EQ(0u, countInLog("Error"));
        EXPECT_TRUE(KOVAtestMailbox::take().empty());
        EXPECT_FALSE(exists(incoming(c.Removed + ".Error")));
    }
}

TEST_F(KOVAclientBatchThreads, AnUnreadableFileMidBatchIsRenamedAndTheBatchGoesOn) {
    ScriptedPeer peer([](const std::string& message, size_t) { return ackOf(message); });
    peerAt(peer.Port);
    const auto messages = dropInOrder({"CPA.1", "CPA.2", "CPA.3"});
    SmallBatchThread delivering(&Config, &client(), KOVAclientThread::MaxBatch);
    delivering.Unreadable = {"CPA.2"};
    delivering.start();
    ASSERT_TRUE(peer.waitForFrames(2));
    ASSERT_TRUE(waitUntilGone({"CPA.1", "CPA.3"}));
    // Some listings more: the renamed file is never taken again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    delivering.stop();
    EXPECT_EQ(messagesOf({"CPA.1", "CPA.3"}), peer.frames());
    EXPECT_FALSE(exists(incoming("CPA.2")));
    EXPECT_EQ(messages.at("CPA.2"), Tree.read(incoming("CPA.2.Error").substr(Tree.path().size() + 1)));
    EXPECT_EQ(1u, countInLog(Prefix + ": Error while reading the incoming file:\nCannot open " +
                             incoming("CPA.2") + ": Permission denied"));
    EXPECT_EQ(1u, countInLog(Prefix + ": Renamed the incoming file to " + incoming("CPA.2.Error")));
}

TEST_F(KOVAclientBatchThreads, AFileChangedSinceTheLastListingGoesByWhatItIsNow) {
    // Batches of one: the first listing finds CPA.2 and CPA.3 too, and the next one must not
    // take CPA.2 for what it was then.
    const struct {
        const char* What;
        // On the peer's thread, before it answers the count-th frame.
        std::function<void(const std::string& message, size_t count)> Change;
    } cases[] = {
        {"made again under its name: its new birth time comes after CPA.3's",
         [&](const std::string&, size_t count) {
             if (count == 0) {
                 ::unlink(incoming("CPA.2").c_str());
                 dropInOrder({"CPA.2"});
             }
         }},
        {"emptied: left alone, then written again while CPA.3 goes",
         [&](const std::string& message, size_t count) {
             if (count == 0) {
                 EXPECT_EQ(0, ::truncate(incoming("CPA.2").c_str(), 0));
             } else if (count == 1) {
                 // CPA.2 was not sent empty, nor did it hold CPA.3 up.
                 EXPECT_EQ(messageWithId("CPA.3"), message);
                 std::ofstream(incoming("CPA.2"), std::ios::binary | std::ios::app) << messageWithId("CPA.2");
                 backdate(incoming("CPA.2"));
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ScriptedPeer peer([&](const std::string& message, size_t count) {
            c.Change(message, count);
            return ackOf(message);
        });
        peerAt(peer.Port);
        dropInOrder({"CPA.1", "CPA.2", "CPA.3"});
        SmallBatchThread delivering(&Config, &client(), 1);
        delivering.start();
        ASSERT_TRUE(peer.waitForFrames(3));
        ASSERT_TRUE(waitUntilGone({"CPA.1", "CPA.2", "CPA.3"}));
        delivering.stop();
        EXPECT_EQ(messagesOf({"CPA.1", "CPA.3", "CPA.2"}), peer.frames());
        EXPECT_EQ(0u, countInLog("Error"));
    }
}

TEST_F(KOVAclientBatchThreads, ARouteAddedDuringABatchCountsFromTheNextListing) {
    const struct {
        bool Announced; // the change raises the configuration's generation
        std::vector<std::string> Order;
    } cases[] = {
        // Listed again at once: "NEW.1", made first, goes next.
        {true, {"CPA.1", "NEW.1", "CPA.2", "CPA.3"}},
        // The batch keeps the routes it was listed with; the next listing takes "NEW.1".
        {false, {"CPA.1", "CPA.2", "CPA.3", "NEW.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Announced);
        {
            COLlocker lock(KOVAconfigurationLock());
            ReceiverConfiguration& receiver = Config.kovaMs().receiver();
            if (receiver.countOfReceiverRoute() > 2) {
                receiver.removeReceiverRoute(2);
            }
        }
        ScriptedPeer peer([&](const std::string& message, size_t count) {
            if (count == 0) {
                route("NEW", "Client 1");
                if (c.Announced) {
                    KOVAconfigurationChanged();
                }
            }
            return ackOf(message);
        });
        peerAt(peer.Port);
        dropInOrder({"NEW.1", "CPA.1", "CPA.2", "CPA.3"});
        SmallBatchThread delivering(&Config, &client(), KOVAclientThread::MaxBatch);
        delivering.start();
        ASSERT_TRUE(peer.waitForFrames(4));
        ASSERT_TRUE(waitUntilGone(c.Order));
        delivering.stop();
        EXPECT_EQ(messagesOf(c.Order), peer.frames());
    }
}

} // namespace
