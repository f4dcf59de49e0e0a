// KOVAserviceFaultsThreadsTest.cpp - the kova executable under faults: a full disk under its log,
// a kill, what a crash leaves behind, a second start, and numbers that are not numbers.
#include "KOVAprogramTestSupport.h"
#include "TestLoopback.h"
#include "TestPythonPeer.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>

using namespace kovaprogram;

namespace {

// Every file below the directory (its relative path) with its content, but for the names the
// test's own children write and the directories where KOVA MS's stand-ins keep writing logs.
std::map<std::string, std::string> contents(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        const std::string relative = std::filesystem::relative(entry.path(), directory).string();
        if (!entry.is_regular_file() || entry.path().filename().string().rfind(".child.", 0) == 0 ||
            relative.rfind("sender/logs/", 0) == 0 || relative.rfind("receiver/logs/", 0) == 0) {
            continue;
        }
        files[relative] = Child::readAll(entry.path().string());
    }
    return files;
}

// The name of the day's service log for the local date at the moment given.
std::string logName(std::time_t moment) {
    std::tm date{};
    localtime_r(&moment, &date);
    char name[64];
    std::snprintf(name, sizeof name, "Log_%d_%02d_%02d.txt", date.tm_year + 1900, date.tm_mon + 1,
                  date.tm_mday);
    return name;
}

unsigned processUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

class KOVAserviceFaultsThreads : public ProgramTest {
protected:
    // Sends the messages prefix0, prefix1, ... on one connection; the control ids acknowledged.
    std::vector<std::string> send(const std::string& prefix, int count) {
        std::vector<std::string> acknowledged;
        const int socket = connectLocal(ServerPort);
        for (int index = 0; index < count; ++index) {
            const std::string controlId = prefix + std::to_string(index);
            if (contains(exchange(socket, controlId), "MSA|AA|" + controlId)) {
                acknowledged.push_back(controlId);
            }
        }
        ::close(socket);
        return acknowledged;
    }
    // Whether the port takes connections within 30 s; the log may not tell.
    static bool listening(uint16_t port) {
        return waitFor([port] { return takesConnections(port); });
    }
    // Replaces the first occurrence of from in Configuration.xml.
    void edit(const std::string& from, const std::string& to) {
        std::string text = Tree.read("Configuration.xml");
        const size_t at = text.find(from);
        ASSERT_NE(std::string::npos, at) << from;
        text.replace(at, from.size(), to);
        Tree.Tree.write("Configuration.xml", text);
    }
};

// A full file system under ServiceLogs (the day's file is /dev/full, which fails every write
// with ENOSPC) once ended the delivery and clean-up threads for good: messages were acknowledged
// and never delivered. Now every entry is dropped, standard error tells of it once a minute, and
// once the space is back the log goes on and every message reaches the peer.
TEST_F(KOVAserviceFaultsThreads, AFullDiskUnderTheLogLosesNoMessage) {
    if (::access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    PythonPeer peer({KOVA_MLLP_RECEIVER, "AA"});
    const int clientPort = std::stoi("0" + peer.line());
    ASSERT_NE(0, clientPort);
    seed(static_cast<uint16_t>(clientPort));
    Tree.Tree.makeDir("ServiceLogs");
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> full; // today's and tomorrow's, should the test run over midnight
    for (const std::time_t moment : {now, now + 86400}) {
        full.push_back(Tree.Tree / ("ServiceLogs/" + logName(moment)));
        ASSERT_EQ(0, ::symlink("/dev/full", full.back().c_str()));
    }
    const auto started = std::chrono::steady_clock::now();
    Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
    // The server listens, and KOVA MS's receiver, which its sender does not wait for.
    ASSERT_TRUE(listening(ServerPort)) << service.err();
    ASSERT_TRUE(listening(KovaMsPort)) << service.err();

    std::vector<std::string> acknowledged = send("F", 3);
    EXPECT_EQ(3u, acknowledged.size());
    std::set<std::string> expected(acknowledged.begin(), acknowledged.end());
    std::set<std::string> received;
    const auto deliver = [&] {
        for (int line = 0; line < 20 && received != expected; ++line) {
            const std::string text = peer.line();
            if (text.rfind("received ", 0) == 0) {
                received.insert(text.substr(9));
            }
        }
    };
    deliver();
    EXPECT_EQ(expected, received);

    for (const std::string& path : full) {
        ::unlink(path.c_str());
    }
    for (const std::string& controlId : send("G", 2)) {
        expected.insert(controlId);
    }
    EXPECT_EQ(5u, expected.size());
    deliver();
    EXPECT_EQ(expected, received);
    EXPECT_TRUE(logHas("Server \"Server 1\": Received a message.")) << Tree.serviceLog();

    service.signal(SIGINT);
    EXPECT_EQ(0, service.wait(60)) << service.err();
    const std::string err = service.err();
    const auto minutes =
        std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - started);
    int reports = 0;
    for (size_t at = err.find("Log: Error while writing the log file: "); at != std::string::npos;
         at = err.find("Log: Error while writing the log file: ", at + 1)) {
        ++reports;
    }
    EXPECT_GE(reports, 1) << err;
    EXPECT_LE(reports, 1 + minutes.count()) << err;
}

// A kill after three messages, with the clean-up done, once made the next start hand out the same
// three ids again: the receiving party got two messages under one name. The ids now come from a
// block reserved on disk, so six messages across the kill have six ids and six names.
TEST_F(KOVAserviceFaultsThreads, RecordIdsStayDistinctAcrossAKill) {
    seed(unusedPort()); // the receiving peer is down: KOVA MS's deliveries stay in incoming
    {
        Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
        ASSERT_TRUE(logHas(": Listening on port")) << Tree.serviceLog() << service.err();
        ASSERT_TRUE(listening(KovaMsPort));
        EXPECT_EQ(3u, send("A", 3).size());
        ASSERT_TRUE(waitFor([&] {
            return Tree.files("receiver/incoming").size() == 3 &&
                   Tree.files("sender/filedescriptors").empty() && Tree.files("sender/processed").empty() &&
                   Tree.files("sender/outgoing").empty();
        })) << Tree.serviceLog();
        service.signal(SIGKILL);
        service.wait(30);
    }
    Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
    ASSERT_TRUE(waitFor([&] {
        const std::string log = Tree.serviceLog();
        return log.find(": Listening on port") != log.rfind(": Listening on port");
    })) << Tree.serviceLog();
    EXPECT_EQ(3u, send("B", 3).size());
    EXPECT_TRUE(waitFor([&] { return Tree.files("receiver/incoming").size() >= 6; })) << Tree.serviceLog();
    service.signal(SIGINT);
    EXPECT_EQ(0, service.wait(60)) << service.err();

    // The ids the descriptors were made under, and the names the receiving side got.
    const std::string log = Tree.serviceLog();
    const std::string entry = "Created the file descriptor: " + (Tree.Tree / "sender/filedescriptors/Local.");
    std::set<std::string> names;
    for (size_t at = log.find(entry); at != std::string::npos; at = log.find(entry, at + 1)) {
        const size_t start = at + entry.size();
        names.insert("Local.Local." + log.substr(start, log.find(".xml", start) - start));
    }
    EXPECT_EQ(6u, names.size()) << log;
    const std::vector<std::string> incoming = Tree.files("receiver/incoming");
    EXPECT_EQ(names, std::set<std::string>(incoming.begin(), incoming.end()));
}

// A crash can leave temporary files of whole-file writes and a payload whose descriptor was
// never written. The next start removes the former and moves the latter aside, before the
// servers listen; the service log's directory and files are the service's alone.
TEST_F(KOVAserviceFaultsThreads, AStartClearsWhatACrashLeftBeforeTheServersListen) {
    seed(unusedPort());
    Tree.Tree.write("sender/outgoing/.kova-tmp-Ab12Cd", "half a payload");
    Tree.Tree.write("sender/filedescriptors/.kova-tmp-Ef34Gh", "");
    Tree.Tree.write("sender/outgoing/Local.77", "never acknowledged");
    Tree.Tree.makeDir("sender/orphans");
    Tree.Tree.write("sender/orphans/Local.77", "an earlier orphan");

    Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
    ASSERT_TRUE(logHas("Service: Started!")) << Tree.serviceLog() << service.err();
    EXPECT_EQ(std::vector<std::string>{}, Tree.files("sender/outgoing"));
    EXPECT_EQ(std::vector<std::string>{}, Tree.files("sender/filedescriptors"));
    EXPECT_EQ((std::vector<std::string>{"Local.77", "Local.77.1"}), Tree.files("sender/orphans"));
    EXPECT_EQ("an earlier orphan", Tree.read("sender/orphans/Local.77"));
    EXPECT_EQ("never acknowledged", Tree.read("sender/orphans/Local.77.1"));
    ASSERT_TRUE(logHas(": Listening on port"));
    const std::string log = Tree.serviceLog();
    const size_t moved = log.find("Service: Moved the payload without a file descriptor " +
                                  (Tree.Tree / "sender/outgoing/Local.77") + " to " +
                                  (Tree.Tree / "sender/orphans/Local.77.1") + "\r\n");
    EXPECT_NE(std::string::npos, moved) << log;
    EXPECT_LT(moved, log.find(": Listening on port"));
    EXPECT_TRUE(contains(log, "Service: Removed the temporary file " +
                                  (Tree.Tree / "sender/filedescriptors/.kova-tmp-Ef34Gh") + "\r\n"));

    // The log holds message contents: nothing for other users.
    struct stat status {};
    ASSERT_EQ(0, ::stat((Tree.Tree / "ServiceLogs").c_str(), &status));
    EXPECT_EQ(0750u & ~processUmask(), status.st_mode & 0777);
    for (const std::string& name : Tree.files("ServiceLogs")) {
        ASSERT_EQ(0, ::stat((Tree.Tree / ("ServiceLogs/" + name)).c_str(), &status));
        EXPECT_EQ(0640u & ~processUmask(), status.st_mode & 0777) << name;
    }
    service.signal(SIGINT);
    EXPECT_EQ(0, service.wait(60)) << service.err();
}

// A second service from the same directory used to rewrite KOVA MS's files and the configuration
// before it failed at its bind. It now fails at once, and no file changes (the first one held
// still meanwhile, so that only the second could change anything).
TEST_F(KOVAserviceFaultsThreads, ASecondStartFailsAtOnceAndChangesNoFile) {
    seed(unusedPort());
    Child first(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
    ASSERT_TRUE(logHas("Service: Started!")) << Tree.serviceLog() << first.err();
    ASSERT_TRUE(logHas("KOVA MS Receiver: Starting KOVA MS Receiver")) << Tree.serviceLog();
    ASSERT_TRUE(listening(KovaMsPort));
    first.signal(SIGSTOP);
    // KOVA MS's own processes go on and report their states for a while after they started.
    ASSERT_TRUE(waitFor([&] {
        const auto before = contents(Tree.Platform.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return before == contents(Tree.Platform.path());
    }));
    for (const ServiceStart& start : ServiceStarts) {
        SCOPED_TRACE(start.Name);
        const std::map<std::string, std::string> tree = contents(Tree.Tree.path());
        const std::map<std::string, std::string> platform = contents(Tree.Platform.path());
        Child second(Tree.Tree.path(), Tree.Tree / "kova", start.Arguments, start.Environment);
        EXPECT_EQ(1, second.wait(30));
        EXPECT_EQ("Service: Another instance of the service runs from this directory.\n", second.err());
        EXPECT_TRUE(tree == contents(Tree.Tree.path()));
        EXPECT_TRUE(platform == contents(Tree.Platform.path()));
    }
    first.signal(SIGCONT);
    // The first goes on as it was.
    EXPECT_EQ(1u, send("C", 1).size());
    first.signal(SIGINT);
    EXPECT_EQ(0, first.wait(60)) << first.err();
}

// A port that is not a number used to listen on a port of the system's choosing, and one beyond
// 32 bits on a wrapped port; either now fails the start with a text naming it, as does port 0.
TEST_F(KOVAserviceFaultsThreads, APortThatIsNoTcpPortFailsTheStart) {
    seed(unusedPort());
    const std::string configured = " Port=\"" + std::to_string(ServerPort) + "\"";
    const std::string original = Tree.read("Configuration.xml");
    const size_t at = original.find(configured);
    ASSERT_NE(std::string::npos, at);
    const std::string line = std::to_string(1 + std::count(original.begin(), original.begin() + at, '\n'));
    const struct {
        const char* Port;
        std::string Entry;
    } rows[] = {
        {"abc", "The value \"abc\" of Port on line " + line + " is not a number of this member's type."},
        {"4294988526",
         "The value \"4294988526\" of Port on line " + line + " is not a number of this member's type."},
        {"0", "Server \"Server 1\": Error while starting:\r\nThe port 0 is not a TCP port."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Port);
        Tree.Tree.write("Configuration.xml", original);
        edit(configured, std::string(" Port=\"") + row.Port + "\"");
        Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
        EXPECT_EQ(1, service.wait(60)) << service.err();
        EXPECT_TRUE(contains(Tree.serviceLog(), row.Entry)) << Tree.serviceLog();
        EXPECT_FALSE(contains(Tree.serviceLog(), "Server \"Server 1\": Listening on port"));
    }
}

// A server whose port another program held used to end the service's start: no other server,
// no client and no pages, so nothing could mend it but an edit of Configuration.xml by hand. Now
// the rest starts and the server tries again until the port comes free.
TEST_F(KOVAserviceFaultsThreads, AServerOnAHeldPortListensOnceThePortComesFree) {
    seed(unusedPort());
    // A second server beside the first, on a port of its own.
    const std::string text = Tree.read("Configuration.xml");
    const size_t begin = text.find("<Server ");
    const size_t end = text.find("</Server>", begin);
    ASSERT_NE(std::string::npos, end) << text;
    std::string second = text.substr(begin, end + 9 - begin);
    const std::string port = "Port=\"" + std::to_string(ServerPort) + "\"";
    uint16_t secondPort = unusedPort();
    second.replace(second.find("Name=\"Server 1\""), 15, "Name=\"Server 2\"");
    second.replace(second.find(port), port.size(), "Port=\"" + std::to_string(secondPort) + "\"");
    Tree.Tree.write("Configuration.xml", text.substr(0, end + 9) + "\n" + second + text.substr(end + 9));
    uint16_t webPort = unusedPort();
    while (webPort == secondPort) {
        webPort = unusedPort();
    }
    Tree.serveWeb(webPort);

    // Held on the loopback address, as another program would hold it.
    const int occupant = holdLocalPort(ServerPort);
    ASSERT_GE(occupant, 0);
    Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"}, {"KOVA_LISTEN_RETRY_MILLISECONDS=300"});
    ASSERT_TRUE(logHas("Service: Started!")) << Tree.serviceLog() << service.err();
    ASSERT_TRUE(listening(secondPort)) << Tree.serviceLog();
    const int socket = connectLocal(secondPort);
    EXPECT_TRUE(contains(exchange(socket, "HELD-1"), "MSA|AA|HELD-1"));
    ::close(socket);
    Child curl(Tree.Tree.path(), "/usr/bin/curl",
               {"-s", "-m", "10", "http://127.0.0.1:" + std::to_string(webPort) + "/hello.txt"});
    EXPECT_EQ(0, curl.wait(30));
    EXPECT_EQ("hello from kova\n", curl.out());
    // Tried again while the port is held.
    EXPECT_TRUE(logHas("Server \"Server 1\": Error while starting:"));
    EXPECT_TRUE(waitFor([&] {
        const std::string log = Tree.serviceLog();
        size_t tries = 0;
        for (size_t at = log.find("Server \"Server 1\" starting."); at != std::string::npos;
             at = log.find("Server \"Server 1\" starting.", at + 1)) {
            ++tries;
        }
        return tries >= 3;
    })) << Tree.serviceLog();

    ::close(occupant);
    EXPECT_TRUE(listening(ServerPort)) << Tree.serviceLog();
    EXPECT_TRUE(logHas("Server \"Server 1\": Listening on port " + std::to_string(ServerPort) + "."));
    const int first = connectLocal(ServerPort);
    EXPECT_TRUE(contains(exchange(first, "HELD-2"), "MSA|AA|HELD-2"));
    ::close(first);
    service.signal(SIGINT);
    EXPECT_EQ(0, service.wait(60)) << service.err();
}

// The names whose content differs between the two snapshots, or that only one holds.
std::string changedNames(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after) {
    std::string names;
    for (const auto& file : before) {
        const auto now = after.find(file.first);
        if (now == after.end() || now->second != file.second) {
            names += " [" + file.first + "]";
        }
    }
    for (const auto& file : after) {
        if (before.count(file.first) == 0) {
            names += " [" + file.first + "]";
        }
    }
    return names;
}

// A sender route whose name held a line break (a hand-edited Configuration.xml: the forms refuse
// one) was written into the route map as two lines and named a CPA file; the start then ended
// with "KOVA MS Sender could not start" alone, the reason only in KOVA MS's own output. Such a
// name, and a value of the files KOVA MS reads one element a line, now end the start before
// anything of KOVA MS's is cleared or written, with a text that says which.
TEST_F(KOVAserviceFaultsThreads, ALineBreakKovaMsCannotReadEndsTheStartBeforeKovaMsIsTouched) {
    seed(unusedPort());
    const std::string original = Tree.read("Configuration.xml");
    // A payload that a start would move aside: still there, nothing was cleared.
    Tree.Tree.write("sender/outgoing/Local.77", "never acknowledged");
    const struct {
        const char* What;
        const char* Element; // the start of the element edited
        const char* From;
        const char* To;
        const char* Error;
    } rows[] = {
        {"sender route, LF", "<SenderRoute ", "CpaName=\"Local\"", "CpaName=\"Local&#10;Route\"",
         "KOVA MS Sender: The route \"Local\\nRoute\" cannot be used: a route's name cannot hold a line "
         "break. Change its CpaName in Configuration.xml to a name without one."},
        {"sender route, CR LF", "<SenderRoute ", "CpaName=\"Local\"", "CpaName=\"Local&#13;&#10;Route\"",
         "KOVA MS Sender: The route \"Local\\r\\nRoute\" cannot be used: a route's name cannot hold a line "
         "break. Change its CpaName in Configuration.xml to a name without one."},
        {"sender's party id, LF", "<Sender ", "MyPartyId=\"sender\"", "MyPartyId=\"send&#10;er\"",
         "KOVA MS Sender: sender/sender.xml cannot be written: The value of myPartyId cannot hold a line "
         "break. Change the value in Configuration.xml."},
    };
    // What the start leaves of the tree and the platform, but for the service's own files: its
    // log, lock and mail error log, and its configuration (a failed start saves what it loaded).
    const std::set<std::string> own = {"Configuration.xml", "kova.lock", "SmtpEmailErrorLog.txt"};
    const auto kovaMsFiles = [&] {
        std::map<std::string, std::string> files = contents(Tree.Tree.path());
        for (auto at = files.begin(); at != files.end();) {
            const bool service = own.count(at->first) != 0 || at->first.rfind("ServiceLogs/", 0) == 0;
            at = service ? files.erase(at) : std::next(at);
        }
        for (const auto& file : contents(Tree.Platform.path())) {
            files["platform: " + file.first] = file.second;
        }
        return files;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        std::string text = original;
        const size_t element = text.find(row.Element);
        const size_t at = text.find(row.From, element);
        ASSERT_NE(std::string::npos, element) << text;
        ASSERT_LT(at, text.find('>', element)) << text;
        text.replace(at, std::strlen(row.From), row.To);
        Tree.Tree.write("Configuration.xml", text);
        const std::map<std::string, std::string> before = kovaMsFiles();

        Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
        EXPECT_EQ(1, service.wait(60)) << service.err();
        EXPECT_EQ(0u, service.err().find("Service Error:\n")) << service.err();
        EXPECT_TRUE(contains(service.err(), std::string("Description: ") + row.Error + "\n"))
            << service.err();
        EXPECT_TRUE(
            contains(Tree.serviceLog(), std::string("Service: Error while initializing:\r\n") + row.Error))
            << Tree.serviceLog();
        const std::map<std::string, std::string> after = kovaMsFiles();
        EXPECT_TRUE(before == after) << changedNames(before, after);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Tree.Tree.path())) {
            EXPECT_EQ(std::string::npos, entry.path().filename().string().find_first_of("\r\n"))
                << entry.path();
        }
    }
}

} // namespace
