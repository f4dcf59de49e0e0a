// KOVAserverTestSupport.h - what the LLP server tests share: a configuration with one sender
// route in an executable's directory of its own, the service log captured, the test double of
// KOVA MS, and scripted LLP peers on 127.0.0.1.
#pragma once

#include "AckEngineNoQsd.h"
#include "AckEngineQsd.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "COLsink.h"
#include "Configuration.h"
#include "KOVAlog.h"
#include "KOVAmsTestDouble.h"
#include "KOVAserverListener.h"
#include "KOVAserverManager.h"
#include "LLPframeBudget.h"
#include "SenderRoute.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TestExecutableDirectory.h"
#include "TestLLPpeer.h"
#include "TestLoopback.h"

#include <arpa/inet.h>
#include <chrono>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

inline std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

/// Polls the condition for up to 10 s.
inline bool eventually(const std::function<bool()>& condition, int milliseconds = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// The threads of the test process now. A thread just joined can stay listed a moment longer,
/// while the system ends it: counts taken under load run a little high.
inline int processThreadCount() {
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            count += entry->d_name[0] != '.';
        }
        ::closedir(tasks);
    }
    return count;
}

/// A message whose MSH-10 is the control id.
inline std::string hl7Message(const std::string& controlId,
                              const std::string& body = "PID|1||12345||DOE^JOHN\r") {
    return "MSH|^~\\&|SA|SF|RA|RF|20260101120000||ADT^A01|" + controlId + "|P|2.4\r" + body;
}

/// The field of a reply's segment ("MSA", 1 for MSA-1); "<none>" when absent.
inline std::string segmentField(const std::string& reply, const std::string& segment, int field) {
    size_t start = reply.rfind(segment + "|");
    if (start == std::string::npos || (start != 0 && reply[start - 1] != '\r')) {
        return "<none>";
    }
    std::string line = reply.substr(start, reply.find('\r', start) - start);
    for (int index = 0; index < field; ++index) {
        const size_t bar = line.find('|');
        if (bar == std::string::npos) {
            return "<none>";
        }
        line.erase(0, bar + 1);
    }
    return line.substr(0, line.find('|'));
}

/// The service log's stream, kept for the test; safe against the writers' threads.
class KOVAserverTestLog : public COLsink {
public:
    KOVAserverTestLog() : Stream(*this) {
        KOVAlog::instance().setLevel(3);
        KOVAlog::instance().attach(Stream);
        KOVAlog::setErrorHandler(&KOVAserverTestLog::receiveError);
        errors(true);
    }
    ~KOVAserverTestLog() override {
        KOVAlog::instance().detach();
        KOVAlog::setErrorHandler(nullptr);
    }
    uint32_t write(const void* data, uint32_t count) override {
        std::lock_guard<std::mutex> lock(Mutex);
        Text.append(static_cast<const char*>(data), count);
        return count;
    }
    /// Everything written so far.
    std::string text() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Text;
    }
    /// Whether an entry with exactly this text (LF for line ends) was written.
    bool hasEntry(const std::string& entry) {
        std::string wanted;
        for (char c : entry) {
            wanted += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        return text().find("]\r\n" + wanted + "\r\n") != std::string::npos;
    }
    /// How many entries with exactly this text were written.
    int countEntries(const std::string& entry) {
        const std::string all = text();
        const std::string wanted = "]\r\n" + entry + "\r\n";
        int count = 0;
        for (size_t at = all.find(wanted); at != std::string::npos; at = all.find(wanted, at + 1)) {
            ++count;
        }
        return count;
    }
    /// The texts of the level-1 entries handed to the mailer (the header dropped), in order;
    /// emptied when clear is set.
    static std::vector<std::string> errors(bool clear = false) {
        std::lock_guard<std::mutex> lock(errorMutex());
        std::vector<std::string> copy = errorEntries();
        if (clear) {
            errorEntries().clear();
        }
        return copy;
    }
    static void receiveError(const COLstring& entry) {
        const std::string text = str(entry);
        std::lock_guard<std::mutex> lock(errorMutex());
        errorEntries().push_back(text.substr(text.find('\n') + 1));
    }

private:
    static std::mutex& errorMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& errorEntries() {
        static std::vector<std::string> entries;
        return entries;
    }
    std::mutex Mutex;
    std::string Text;
    COLostream Stream;
};

/// The process's frame budget lowered to a limit for a test, its peak counted from then on; the
/// default limit comes back at the end of the scope.
class TestFrameBudgetLimit {
public:
    explicit TestFrameBudgetLimit(uint64_t limit) {
        LLPframeBudget::process().setLimit(limit);
        LLPframeBudget::process().resetPeak();
    }
    ~TestFrameBudgetLimit() { LLPframeBudget::process().setLimit(LLPframeBudget::DefaultLimit); }
    TestFrameBudgetLimit(const TestFrameBudgetLimit&) = delete;
    TestFrameBudgetLimit& operator=(const TestFrameBudgetLimit&) = delete;
};

/// A fresh type registry, an executable's directory with the installation settings, a
/// configuration with the sender route "Local" and servers added by the test, the log captured
/// and the test double of KOVA MS on the configuration's directories.
class KOVAserverFixture : public testing::Test {
protected:
    KOVAserverFixture() {
        TREnamespace::shutdown();
        Directory.write("Installation.conf", "DefaultKeyStorePassword=mossfern\n"
                                             "DefaultServiceKey=k7w4q9\n"
                                             "DefaultServiceSeed=740385617294058316927340\n");
        AckEngineQsd::sInitializeType();
        AckEngineNoQsd::sInitializeType();
        Tree = std::make_unique<BoundTree>();
        Tree->Record.initialize(Tree->Root.instance());
        Tree->Record.setPath((Directory / "Configuration.xml").c_str());
        Tree->Record.setDefaults();
        senderRouteSetDefaults(Tree->Record.kovaMs().sender().addSenderRoute());
        KovaMs = std::make_unique<KOVAmsTestDouble>(Tree->Record.kovaMs(), Directory);
    }
    ~KOVAserverFixture() override {
        Manager.reset();
        KovaMs.reset();
        Tree.reset();
        TREnamespace::shutdown();
    }

    /// Adds a server named name with an AckEngineNoQsd on a free port (port 0 fails the start),
    /// one that no other server of the test has, route "Local"; returns the record
    /// (configuration lock for changes made later).
    Server& addServer(const std::string& name) {
        uint16_t port;
        do {
            port = freeLocalPort();
        } while (!Ports.insert(port).second);
        COLlocker lock(KOVAconfigurationLock());
        Server& server = Tree->Record.serverList().addServer();
        server.setDefaults();
        server.setName(name.c_str());
        server.setPort(port);
        server.setRoute("Local");
        server.setAckGenerationType(AckEngineNoQsd::type());
        return server;
    }
    /// The manager over the configuration, its servers started.
    KOVAserverManager& startAll() {
        Manager = std::make_unique<KOVAserverManager>(Tree->Record);
        Manager->startAll();
        return *Manager;
    }
    /// Adds the server "S1", which waits for KOVA MS and looks for its results every pollTime
    /// milliseconds, and starts the manager.
    void startWaiting(unsigned int pollTime = 5) {
        Server& server = addServer("S1");
        {
            COLlocker lock(KOVAconfigurationLock());
            server.setWaitForAckFromKOVAMS(true);
            server.setPollTime(pollTime);
        }
        startAll();
    }
    /// Whether KOVA MS holds a message whose control id begins with prefix.
    bool holds(const std::string& prefix) {
        for (const std::string& name : KovaMs->descriptors()) {
            if (KovaMs->readDescriptor(name).Payload.find("|ADT^A01|" + prefix) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    /// Has KOVA MS acknowledge ("success") and move to its processed directory the messages it
    /// holds whose control id begins with prefix, only the first when one is set; how many.
    int acknowledge(const std::string& prefix, bool one = false) {
        int count = 0;
        for (const std::string& name : KovaMs->descriptors()) {
            const KOVAmsTestDouble::Descriptor sent = KovaMs->readDescriptor(name);
            if (sent.Payload.find("|ADT^A01|" + prefix) != std::string::npos) {
                KovaMs->acknowledge(sent, "success");
                KovaMs->moveToProcessed(name);
                if (++count == 1 && one) {
                    break;
                }
            }
        }
        return count;
    }
    /// The port the listener at the index listens on.
    uint16_t port(uint32_t index = 0) { return Manager->listener(index).port(); }
    /// The configuration's next record id.
    unsigned int recordId() {
        COLlocker lock(KOVAconfigurationLock());
        return Tree->Record.serverList().recordId();
    }

    struct BoundTree {
        TRErootInstance Root;
        Configuration Record;
    };

    TestExecutableDirectory Directory;
    KOVAserverTestLog Log;
    /// The ports given to the servers so far.
    std::set<uint16_t> Ports;
    std::unique_ptr<BoundTree> Tree;
    std::unique_ptr<KOVAmsTestDouble> KovaMs;
    std::unique_ptr<KOVAserverManager> Manager;
};
