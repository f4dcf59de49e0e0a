// KOVAserviceRunThreadsTest.cpp - the kova executable running the service from a tree set up as
// scripts/run.sh sets one up: the whole road of a message, the stops, and the failed starts.
#include "KOVAmsCommandAnswers.h"
#include "KOVAprogramTestSupport.h"
#include "TestAiosmtpd.h"
#include "TestLoopback.h"
#include "TestPythonPeer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace kovaprogram;

namespace {

const char* const Message = "MSH|^~\\&|LAB|WARD|KOVA|HOSP|20261214120000||ADT^A01|MSG00001|P|2.3\n"
                            "PID|1||12345||Doe^John\n";

// Replaces the first occurrence of from in the tree's Configuration.xml.
void edit(ProgramTree& tree, const std::string& from, const std::string& to) {
    std::string text = tree.read("Configuration.xml");
    const size_t at = text.find(from);
    ASSERT_NE(std::string::npos, at) << from;
    text.replace(at, from.size(), to);
    tree.Tree.write("Configuration.xml", text);
}

// Whether the entries appear in the text in this order.
bool inOrder(const std::string& text, const std::vector<std::string>& entries) {
    size_t at = 0;
    for (const std::string& entry : entries) {
        at = text.find(entry, at);
        if (at == std::string::npos) {
            return false;
        }
    }
    return true;
}

// How often part occurs in text.
int count(const std::string& text, const std::string& part) {
    int found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// Has the service mail its level-1 entries to the mail server on the loopback port.
void turnMailOn(ProgramTree& tree, int mailPort) {
    edit(tree, "SendEmailOnErrorFlag=\"false\"", "SendEmailOnErrorFlag=\"true\"");
    edit(tree, "OutgoingMailServerAddress=\"\"", "OutgoingMailServerAddress=\"127.0.0.1\"");
    edit(tree, "OutgoingMailServerPort=\"25\"",
         "OutgoingMailServerPort=\"" + std::to_string(mailPort) + "\"");
    edit(tree, "SenderEmailAddress=\"\"", "SenderEmailAddress=\"kova@localhost\"");
    edit(tree, "NotifyErrorEmailAddressList=\"\"", "NotifyErrorEmailAddressList=\"ops@localhost\"");
}

// A mail server slow to answer: relays each connection to the port argv[1], passing nothing of
// the server's side on for argv[2] seconds after the accept. Prints its own port.
const char* const SlowMailServerRelay = R"(
import socket, sys, threading, time
target, delay = int(sys.argv[1]), float(sys.argv[2])
server = socket.socket()
server.bind(('127.0.0.1', 0))
server.listen(8)
print(server.getsockname()[1], flush=True)

def carry(source, sink, pause):
    time.sleep(pause)
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
        sink.shutdown(socket.SHUT_WR)
    except OSError:
        pass

while True:
    client, _ = server.accept()
    upstream = socket.create_connection(('127.0.0.1', target))
    threading.Thread(target=carry, args=(client, upstream, 0), daemon=True).start()
    threading.Thread(target=carry, args=(upstream, client, delay), daemon=True).start()
)";

class KOVAserviceRunThreads : public ProgramTest {
protected:
    // Sends the message with Debian's mllp_send; returns what it printed (the acknowledgement).
    std::string send() {
        const std::string file = Tree.Tree.write("message.hl7", Message);
        Child sender(Tree.Tree.path(), "/usr/bin/mllp_send",
                     {"--loose", "-f", file, "-p", std::to_string(ServerPort), "127.0.0.1"});
        EXPECT_EQ(0, sender.wait(30)) << sender.err();
        return sender.out();
    }
};

TEST_F(KOVAserviceRunThreads, AMessageTravelsTheWholeRoadAndCtrlCStopsInOrder) {
    aiosmtpd::AiosmtpdServer mailServer;
    PythonPeer peer({KOVA_MLLP_RECEIVER, "AA"});
    const int clientPort = std::stoi("0" + peer.line());
    ASSERT_NE(0, clientPort);
    seed(static_cast<uint16_t>(clientPort));
    turnMailOn(Tree, mailServer.port());

    Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
    ASSERT_TRUE(logHas("Service: Started!")) << Tree.serviceLog() << service.err();
    ASSERT_TRUE(logHas("KOVA MS Receiver: Starting KOVA MS Receiver")) << Tree.serviceLog();

    // Without WebServerConfiguration.xml the level-1 entry names the path and is mailed.
    const std::string path = Tree.Tree / "WebServerConfiguration.xml";
    EXPECT_TRUE(contains(
        Tree.serviceLog(),
        "Service: Web server not started.  Cannot locate the web server configuration file: " + path));
    EXPECT_TRUE(contains(mailServer.mail(), "Cannot locate the web server configuration file"))
        << mailServer.mail();

    // Our ACK reaches mllp_send; KOVA MS carries the message to the receiver, and the client
    // delivers it to the python3-hl7 peer, whose AA removes the file.
    EXPECT_TRUE(contains(send(), "MSA|AA|MSG00001"));
    EXPECT_EQ("received MSG00001", peer.line());
    EXPECT_TRUE(waitFor([&] { return Tree.files("receiver/incoming").empty(); })) << Tree.serviceLog();
    // The clean-up removes the processed descriptor and the payload, and brings KOVA MS's lines in.
    EXPECT_TRUE(waitFor(
        [&] { return Tree.files("sender/processed").empty() && Tree.files("sender/outgoing").empty(); }));
    EXPECT_TRUE(logHas("KOVA MS Sender Information:")) << Tree.serviceLog();
    EXPECT_TRUE(logHas("KOVA MS Receiver Information:")) << Tree.serviceLog();

    service.signal(SIGINT);
    EXPECT_EQ(0, service.wait(60)) << service.err();
    const std::string log = Tree.serviceLog();
    EXPECT_TRUE(
        inOrder(log, {"Server \"Server 1\" stopping.", "Client \"Client 1\" stopping.", "Clean up: Stopping.",
                      "KOVA MS Sender: Stopping KOVA MS Sender", "Service: Stopped!"}))
        << log;
    // The record id moved on and was saved; KOVA MS was stopped.
    EXPECT_TRUE(contains(Tree.read("Configuration.xml"), "<ServerList RecordId=\"2\">"));
    const std::string calls = Tree.read("kovams-calls.log");
    EXPECT_TRUE(contains(calls, "net\tstop\tKOVA MS Client")) << calls;
    EXPECT_TRUE(contains(calls, "net\tstop\tJakarta Tomcat")) << calls;
}

TEST_F(KOVAserviceRunThreads, StartedAsAServiceSigtermStopsAndSaves) {
    seed(unusedPort());
    // Nothing listens on the client's port: the service runs on regardless.
    Child service(Tree.Tree.path(), Tree.Tree / "kova", {}, {"KOVA_SERVICE_NAME=KOVA"});
    ASSERT_TRUE(logHas("Service: Started!")) << Tree.serviceLog() << service.err();
    ASSERT_TRUE(logHas("KOVA MS Receiver: Starting KOVA MS Receiver")) << Tree.serviceLog();
    EXPECT_TRUE(send().find("MSA|AA|MSG00001") != std::string::npos);
    service.signal(SIGTERM);
    EXPECT_EQ(0, service.wait(60)) << service.err() << Tree.serviceLog();
    EXPECT_TRUE(
        inOrder(Tree.serviceLog(), {"KOVA MS Receiver: Stopping KOVA MS Receiver", "Service: Stopped!"}));
    EXPECT_TRUE(contains(Tree.read("Configuration.xml"), "<ServerList RecordId=\"2\">"));
    // The service manager's last state of the service is 1, stopped.
    const std::string state = Tree.Platform.read("KOVA.state");
    EXPECT_EQ(0u, state.find("1 ")) << state;
}

// A clean stop printed "Exiting server." last and "Service: Stopped!" only in the log, at level 2:
// the console's last line is now the sign of a clean stop, whatever the log level.
TEST_F(KOVAserviceRunThreads, ACleanStopPrintsServiceStoppedLastAtAnyLogLevel) {
    seed(unusedPort());
    for (const char* level : {"2", "0"}) {
        if (std::string(level) == "0") {
            edit(Tree, "LogLevel=\"2\"", "LogLevel=\"0\"");
        }
        for (const ServiceStart& start : ServiceStarts) {
            SCOPED_TRACE(std::string(start.Name) + " at log level " + level);
            Child service(Tree.Tree.path(), Tree.Tree / "kova", start.Arguments, start.Environment);
            ASSERT_TRUE(waitFor([&] { return contains(service.out(), "Service: Running.\n"); }))
                << service.out() << service.err();
            service.signal(start.Arguments.empty() ? SIGTERM : SIGINT);
            EXPECT_EQ(0, service.wait(60)) << service.err();
            const std::string out = service.out();
            const std::string last = "\nService: Stopped!\n";
            EXPECT_EQ(out.size() - last.size(), out.rfind(last)) << out;
            EXPECT_EQ(1, count(out, "Service: Stopped!")) << out;
        }
    }
}

// Under the service manager the service read as running right after its set-up: `net start KOVA`
// answered that it had started while KOVA MS was still starting, and a start that then failed
// had already read as running. Started as its unit is, it now reads as starting until the start
// is over, and a start that fails never reads as running.
TEST_F(KOVAserviceRunThreads, StartedAsItsUnitTheServiceReadsAsRunningOnlyOnceItsStartIsOver) {
    seed(unusedPort());
    const std::string gate = Tree.Tree / "receiver-may-start";
    const std::string cannotStart = "The Jakarta Tomcat service could not be started.\n";
    const auto state = [this] {
        const std::string record = Tree.Platform.read("KOVA.state");
        return record.substr(0, record.find(' '));
    };
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a start that fails" : "a slow start");
        ::unlink(gate.c_str());
        const size_t logBefore = Tree.serviceLog().size();
        const size_t statusBefore = Tree.Platform.read("KOVA.status.log").size();
        // KOVA MS's receiver starts once the gate is open, or fails then.
        KOVAmsCommandAnswers net(Tree.Tree.path(), "net",
                                 {{{"start", "Jakarta Tomcat"}, cannotStart, 2, gate, !fails}});
        Child starter(Tree.Tree.path(), Tree.Tree / "net", {"start", "KOVA"});
        ASSERT_TRUE(waitFor([&] {
            return contains(Tree.serviceLog().substr(logBefore),
                            "KOVA MS Receiver: Starting KOVA MS Receiver");
        })) << Tree.serviceLog().substr(logBefore);
        for (int look = 0; look < 10; ++look) {
            EXPECT_EQ("2", state());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        Tree.Tree.write("receiver-may-start", "");
        EXPECT_EQ(fails ? 2 : 0, starter.wait(120)) << starter.out() << starter.err();
        const std::string records = Tree.Platform.read("KOVA.status.log").substr(statusBefore);
        if (fails) {
            EXPECT_TRUE(contains(starter.out(), "The KOVA service could not be started.")) << starter.out();
            EXPECT_FALSE(contains("\n" + records, "\n4 ")) << records;
            EXPECT_EQ("1", state());
        } else {
            EXPECT_TRUE(contains(starter.out(), "The KOVA service was started successfully."))
                << starter.out();
            EXPECT_EQ("4", state());
            EXPECT_EQ(0, Child(Tree.Tree.path(), Tree.Tree / "net", {"stop", "KOVA"}).wait(120));
        }
    }
}

TEST_F(KOVAserviceRunThreads, WithoutConfigurationTheStartEndsAndNothingStarts) {
    Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
    EXPECT_EQ(1, service.wait(60));
    const std::string log = Tree.serviceLog();
    EXPECT_TRUE(inOrder(log, {"Service: Error while initializing:\r\n"
                              "The configuration file Configuration.xml could not be found.\r\n",
                              "Service: Stopped!"}))
        << log;
    EXPECT_FALSE(contains(log, "Service: Initializing!"));
    EXPECT_TRUE(contains(service.err(), "Service Error:")) << service.err();
    EXPECT_FALSE(Tree.exists("kovams-calls.log"));
    EXPECT_FALSE(Tree.exists("Configuration.xml"));
}

// With error mail on, a start that failed on a web port held by another socket once ended in
// SIGABRT and lost its mail: the exit destroyed the mail session's state objects while the
// network thread still read the server's late greeting into one of them. The start now ends with
// exit code 1 once the mail is delivered, whichever way it was started.
TEST_F(KOVAserviceRunThreads, AFailedStartSendsItsMailThenEndsWithCodeOne) {
    AiosmtpdServer mailServer;
    const unsigned short mailPort = mailServer.port();
    ASSERT_NE(0, mailPort);
    // The failed start is over well within the pause: the session is still waiting at its end.
    PythonPeer slowMailServer({"-c", SlowMailServerRelay, std::to_string(mailPort), "3"});
    const int relayPort = std::stoi("0" + slowMailServer.line());
    ASSERT_NE(0, relayPort);
    seed(unusedPort());
    turnMailOn(Tree, relayPort);
    uint16_t webPort = 0;
    const int holder = listenLocal(&webPort);
    Tree.serveWeb(webPort);
    int mails = 0;
    for (const ServiceStart& start : ServiceStarts) {
        SCOPED_TRACE(start.Name);
        Child service(Tree.Tree.path(), Tree.Tree / "kova", start.Arguments, start.Environment);
        EXPECT_EQ(1, service.wait(120)) << service.err();
        // Read at once: the mail was delivered before the process ended.
        const std::string mail = mailServer.file(("mail." + std::to_string(++mails)).c_str());
        EXPECT_TRUE(contains(mail, "Subject: Morvane KOVA Service Error")) << mail;
        EXPECT_TRUE(
            contains(mail, "Service: Error while initializing:\r\nTEMwebServer unable to listen on the "
                           "specified port: " +
                               std::to_string(webPort)))
            << mail;
    }
    ::close(holder);
}

TEST_F(KOVAserviceRunThreads, TheWebServerServesItsDocuments) {
    seed(unusedPort());
    const uint16_t webPort = unusedPort();
    Tree.serveWeb(webPort);
    Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
    ASSERT_TRUE(logHas("Service: Started!")) << Tree.serviceLog() << service.err();
    EXPECT_TRUE(contains(Tree.serviceLog(),
                         "Service: Starting the web server using the web server configuration file " +
                             (Tree.Tree / "WebServerConfiguration.xml")));
    const std::string url = "http://127.0.0.1:" + std::to_string(webPort) + "/hello.txt";
    Child curl(Tree.Tree.path(), "/usr/bin/curl", {"-s", "-m", "10", url});
    EXPECT_EQ(0, curl.wait(30));
    EXPECT_EQ("hello from kova\n", curl.out());
    service.signal(SIGINT);
    EXPECT_EQ(0, service.wait(60)) << service.err();
}

TEST_F(KOVAserviceRunThreads, AReceiverThatCannotStartStopsWhatWasStarted) {
    seed(unusedPort());
    ::unlink((Tree.Platform / "systemd/system/Jakarta-Tomcat.service").c_str());
    Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
    EXPECT_EQ(1, service.wait(60));
    const std::string log = Tree.serviceLog();
    EXPECT_TRUE(
        inOrder(log, {"Service: Started!", "Service: Error while running:", "Server \"Server 1\" stopping.",
                      "Client \"Client 1\" stopping.", "Clean up: Stopping.",
                      "KOVA MS Sender: Stopping KOVA MS Sender", "Service: Stopped!"}))
        << log;
    const std::string calls = Tree.read("kovams-calls.log");
    EXPECT_TRUE(contains(calls, "net\tstop\tKOVA MS Client")) << calls;
}

// Redirected to one file (`kova --run > out.txt 2>&1`), a failed start once had its error first:
// the lines before it waited in standard output's buffer until the exit.
TEST_F(KOVAserviceRunThreads, AFailedStartKeepsItsLinesInOrderInOneFile) {
    const struct {
        const char* Name;
        bool Seeded; // else Configuration.xml is missing and onInit fails
        const char* Announcement;
        const char* Description;
    } cases[] = {
        {"onInit", false, "Exception thrown in onInit - server not starting.\n",
         "Description: The configuration file Configuration.xml could not be found.\n"},
        {"onRun", true, "Exception thrown in onRun - server exiting.\n",
         "Description: KOVA MS Receiver could not start:\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        ProgramTree tree;
        if (test.Seeded) {
            ASSERT_TRUE(tree.seed(ServerPort, unusedPort(), KovaMsPort));
            ::unlink((tree.Platform / "systemd/system/Jakarta-Tomcat.service").c_str());
        }
        Child service(tree.Tree.path(), tree.Tree / "kova", {"--run"}, {}, ChildStreams::Together);
        EXPECT_EQ(1, service.wait(60));
        const std::string output = service.out();
        EXPECT_EQ(0u,
                  output.find(std::string("Running service as commandline application. (ctrl+C to exit)\n") +
                              test.Announcement + "Service Error:\n"))
            << output;
        EXPECT_TRUE(contains(output, test.Description)) << output;
    }
}

// With standard output a pipe whose reader has gone (`kova --run 2>err.txt | head -1` once head
// has its line), a failed start once ended of SIGPIPE at its first write, and its error was lost.
TEST_F(KOVAserviceRunThreads, AFailedStartWritesItsErrorWhenStandardOutputsReaderHasGone) {
    Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"}, {}, ChildStreams::OutputReaderGone);
    EXPECT_EQ(1, service.wait(60));
    const std::string error = service.err();
    EXPECT_EQ(0u, error.find("Service Error:\n")) << error;
    EXPECT_TRUE(contains(error, "Description: The configuration file Configuration.xml could not be found.\n"))
        << error;
}

// Every file of a directory of the tree with its content.
std::map<std::string, std::string> snapshot(const ProgramTree& tree, const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const std::string& name : tree.files(directory)) {
        files[name] = tree.read(directory + "/" + name);
    }
    return files;
}

// Sends messages on one connection until count or a failed exchange; appends the acknowledged.
void stream(uint16_t port, const std::string& prefix, int count, std::vector<std::string>& acknowledged,
            const std::function<void(int)>& before = nullptr) {
    const int socket = connectLocal(port);
    for (int index = 0; index < count; ++index) {
        if (before) {
            before(index);
        }
        const std::string controlId = prefix + std::to_string(index);
        const std::string answer = exchange(socket, controlId);
        if (answer.empty()) {
            break;
        }
        if (contains(answer, "MSA|AA|" + controlId)) {
            acknowledged.push_back(controlId);
        }
    }
    ::close(socket);
}

TEST_F(KOVAserviceRunThreads, AfterAKillEveryAcknowledgedMessageIsOnDiskAndNoneOverwritten) {
    seed(unusedPort());
    std::vector<std::string> first;
    {
        Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
        ASSERT_TRUE(logHas(": Listening on port")) << Tree.serviceLog();
        // Killed in the middle of the stream: the record id in the configuration stays behind.
        stream(ServerPort, "A", 20, first, [&](int index) {
            if (index == 12) {
                service.signal(SIGKILL);
                service.wait(30);
            }
        });
    }
    ASSERT_EQ(12u, first.size());
    std::map<std::string, std::string> before = snapshot(Tree, "sender/outgoing");
    const std::map<std::string, std::string> received = snapshot(Tree, "receiver/incoming");
    std::string onDisk;
    for (const auto& files : {before, received}) {
        for (const auto& file : files) {
            onDisk += file.second + "\n";
        }
    }
    for (const std::string& controlId : first) {
        EXPECT_TRUE(contains(onDisk, "|" + controlId + "|")) << controlId;
    }

    std::vector<std::string> second;
    Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
    ASSERT_TRUE(waitFor([&] { return count(Tree.serviceLog(), ": Listening on port") == 2; }))
        << Tree.serviceLog();
    stream(ServerPort, "B", 8, second);
    EXPECT_EQ(8u, second.size());
    EXPECT_TRUE(waitFor([&] { return Tree.files("sender/filedescriptors").empty(); }));
    service.signal(SIGINT);
    EXPECT_EQ(0, service.wait(60));

    // No file that had reached the receiver changed, and the new messages arrived beside them.
    const std::map<std::string, std::string> after = snapshot(Tree, "receiver/incoming");
    for (const auto& file : received) {
        ASSERT_TRUE(after.count(file.first)) << file.first;
        EXPECT_EQ(file.second, after.at(file.first)) << file.first;
    }
    std::string delivered;
    for (const auto& file : after) {
        delivered += file.second + "\n";
    }
    for (const std::string& controlId : second) {
        EXPECT_TRUE(contains(delivered, "|" + controlId + "|")) << controlId;
    }
}

// The next line the peer prints within seconds; empty when none came.
std::string nextLine(PythonPeer& peer, int seconds = 120) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string line;
    while (line.empty() && std::chrono::steady_clock::now() < end) {
        line = peer.line();
    }
    return line;
}

// The peer that the user's guide starts takes messages in UTF-8 and in ISO-8859-1: the service
// carries their bytes as they came, the peer prints them decoded and accepts each.
TEST_F(KOVAserviceRunThreads, MessagesInUtf8AndLatin1ReachTheTestPeerAndAreAccepted) {
    const uint16_t clientPort = unusedPort();
    // Its output in UTF-8, whatever the test's locale.
    PythonPeer peer(
        {"-X", "utf8", Tree.Tree / "simulator/kova-llp-peer", "--port", std::to_string(clientPort)});
    ASSERT_EQ("Listening on 127.0.0.1:" + std::to_string(clientPort), peer.line());
    seed(clientPort);
    Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
    ASSERT_TRUE(logHas("KOVA MS Receiver: Starting KOVA MS Receiver")) << Tree.serviceLog();
    const struct {
        const char* ControlId;
        const char* CharacterSet; // MSH-18
        const char* Name;         // "Müller^Zoë" in that set
    } rows[] = {{"UTF8-1", "UNICODE UTF-8", "M\xC3\xBCller^Zo\xC3\xAB"},
                {"LATIN1-1", "8859/1", "M\xFCller^Zo\xEB"}};
    const int socket = connectLocal(ServerPort);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ControlId);
        const std::string header = "MSH|^~\\&|LAB|WARD|KOVA|HOSP|20261214120000||ADT^A01|" +
                                   std::string(row.ControlId) + "|P|2.3||||||" + row.CharacterSet;
        const std::string answer = exchangeMessage(socket, header + "\rPID|1||4711||" + row.Name + "\r");
        EXPECT_TRUE(contains(answer, "MSA|AA|" + std::string(row.ControlId))) << answer;
        ASSERT_EQ("Received:", nextLine(peer)) << Tree.serviceLog();
        EXPECT_EQ(header, nextLine(peer));
        EXPECT_EQ("PID|1||4711||M\xC3\xBCller^Zo\xC3\xAB", nextLine(peer));
    }
    ::close(socket);
    // Its AA removed each file: none waits to be sent again or was renamed <name>.Error.
    EXPECT_TRUE(waitFor([&] { return Tree.files("receiver/incoming").empty(); }))
        << ::testing::PrintToString(Tree.files("receiver/incoming")) << Tree.serviceLog();
    service.signal(SIGINT);
    EXPECT_EQ(0, service.wait(60)) << service.err();
}

// The record ids of the files KOVA MS's receiver took, in the order its log (copied into the
// service log) names them.
std::vector<int> receivedByKovaMs(const std::string& log) {
    std::vector<int> ids;
    const std::string mark = "Receiver: Received Local.";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        ids.push_back(std::atoi(log.c_str() + at + mark.size()));
    }
    return ids;
}

// KOVA MS's sender starts before its receiver: a message taken the moment the server listens
// waits for the receiver and reaches the peer once.
TEST_F(KOVAserviceRunThreads, AMessageSentDuringTheStartReachesThePeerOnce) {
    PythonPeer peer({KOVA_MLLP_RECEIVER, "AA"});
    const int clientPort = std::stoi("0" + peer.line());
    ASSERT_NE(0, clientPort);
    seed(static_cast<uint16_t>(clientPort));
    Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
    ASSERT_TRUE(waitFor([&] { return contains(Tree.serviceLog(), ": Listening on port"); }, 60))
        << Tree.serviceLog();
    std::vector<std::string> acknowledged;
    stream(ServerPort, "EARLY", 1, acknowledged);
    ASSERT_EQ(1u, acknowledged.size()) << Tree.serviceLog();
    EXPECT_EQ("received EARLY0", nextLine(peer)) << Tree.serviceLog();
    // A later message comes next: the first one did not come twice.
    ASSERT_TRUE(logHas("KOVA MS Receiver: Starting KOVA MS Receiver")) << Tree.serviceLog();
    stream(ServerPort, "LATER", 1, acknowledged);
    EXPECT_EQ("received LATER0", nextLine(peer)) << Tree.serviceLog();
    service.signal(SIGINT);
    EXPECT_EQ(0, service.wait(60)) << service.err();
}

// 200 messages in a row on one connection: KOVA MS carries them in the order sent, and each
// reaches the peer.
TEST_F(KOVAserviceRunThreads, AStreamOfMessagesCrossesKovaMsInTheOrderSent) {
    PythonPeer peer({KOVA_MLLP_RECEIVER, "AA"});
    const int clientPort = std::stoi("0" + peer.line());
    ASSERT_NE(0, clientPort);
    seed(static_cast<uint16_t>(clientPort));
    Child service(Tree.Tree.path(), Tree.Tree / "kova", {"--run"});
    ASSERT_TRUE(logHas("KOVA MS Receiver: Starting KOVA MS Receiver")) << Tree.serviceLog();
    const int count = 200;
    std::vector<std::string> acknowledged;
    stream(ServerPort, "ROW", count, acknowledged);
    ASSERT_EQ(static_cast<size_t>(count), acknowledged.size());
    std::set<std::string> delivered;
    for (int i = 0; i < count; ++i) {
        const std::string line = nextLine(peer);
        ASSERT_FALSE(line.empty()) << i << Tree.serviceLog();
        delivered.insert(line);
    }
    for (const std::string& controlId : acknowledged) {
        EXPECT_EQ(1u, delivered.count("received " + controlId)) << controlId;
    }
    // The record ids follow the order the messages came in; KOVA MS's receiver got them so.
    ASSERT_TRUE(waitFor([&] {
        return receivedByKovaMs(Tree.serviceLog()).size() >= static_cast<size_t>(count);
    })) << Tree.serviceLog();
    const std::vector<int> ids = receivedByKovaMs(Tree.serviceLog());
    EXPECT_EQ(static_cast<size_t>(count), ids.size());
    EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<int>()) == ids.end())
        << ::testing::PrintToString(ids);
    service.signal(SIGINT);
    EXPECT_EQ(0, service.wait(60)) << service.err();
}

// A `net stop` that could not stop KOVA MS's sender once ended the stop as a clean one: exit code
// 0, "Service: Stopped!", and nothing said of the sender left running. Now the receiver is still
// stopped and the failure names the sender and gives `net`'s words. A console run ends with the
// error; under the service manager, which answers an error exit with a restart, the failure goes
// to the log and the event log and the stop ends as a requested stop.
TEST_F(KOVAserviceRunThreads, AKovaMsServiceThatCannotBeStoppedIsToldAndFailsOnlyAConsoleRun) {
    AiosmtpdServer mailServer;
    ASSERT_NE(0, mailServer.port());
    seed(unusedPort());
    turnMailOn(Tree, mailServer.port());
    const std::string words = "The KOVA MS Client service could not be stopped.\n";
    // The sender that the answer kept running is stopped for real at the end.
    struct SenderStopped {
        ~SenderStopped() { Child(Top, Top + "/net", {"stop", "KOVA MS Client"}).wait(60); }
        std::string Top;
    } senderStopped{Tree.Tree.path()};
    KOVAmsCommandAnswers net(Tree.Tree.path(), "net", {{{"stop", "KOVA MS Client"}, words, 2}});
    for (const ServiceStart& start : ServiceStarts) {
        SCOPED_TRACE(start.Name);
        const bool console = !start.Arguments.empty();
        const size_t logBefore = Tree.serviceLog().size();
        const size_t callsBefore = Tree.read("kovams-calls.log").size();
        Child service(Tree.Tree.path(), Tree.Tree / "kova", start.Arguments, start.Environment);
        ASSERT_TRUE(waitFor([&] { return contains(service.out(), "Service: Running."); }))
            << service.err() << Tree.serviceLog();
        service.signal(console ? SIGINT : SIGTERM);
        EXPECT_EQ(console ? 1 : 0, service.wait(60)) << service.err();

        const std::string log = Tree.serviceLog().substr(logBefore);
        EXPECT_TRUE(
            inOrder(log, {"Service: Error while running:\r\nKOVA MS Sender: KOVA MS Sender could not be "
                          "stopped:\r\nThe KOVA MS Client service could not be stopped.\r\n",
                          "Service: Stopped!"}))
            << log;
        EXPECT_EQ(1, count(log, "Service: Stopped!")) << log;
        // Read at once: the mail went out before the process ended.
        EXPECT_TRUE(contains(mailServer.file("mail"), "KOVA MS Sender: KOVA MS Sender could not be stopped:"))
            << mailServer.file("mail");
        const std::string calls = Tree.read("kovams-calls.log").substr(callsBefore);
        EXPECT_TRUE(inOrder(calls, {"net\tstop\tKOVA MS Client\n", "net\tstop\tJakarta Tomcat\n"})) << calls;
        const std::string events = Tree.Platform.read("eventlog.txt");
        const std::string state = Tree.Platform.read("KOVA.state");
        if (console) {
            EXPECT_TRUE(contains(service.err(), "Service Error:\n")) << service.err();
            EXPECT_TRUE(
                contains(service.err(), "KOVA MS Sender: KOVA MS Sender could not be stopped:\n" + words))
                << service.err();
            EXPECT_FALSE(contains(events, "could not be stopped")) << events;
        } else {
            EXPECT_TRUE(contains(events, "KOVA MS Sender: KOVA MS Sender could not be stopped:")) << events;
            EXPECT_TRUE(contains(events, "The KOVA MS Client service could not be stopped.")) << events;
            // Stopped, with no exit code of a failure.
            EXPECT_EQ(0u, state.find("1 ")) << state;
            std::istringstream fields(state);
            std::string status, pid, startTime, win32Exit, specificExit;
            fields >> status >> pid >> startTime >> win32Exit >> specificExit;
            EXPECT_EQ("0 0", win32Exit + " " + specificExit) << state;
        }
    }
}

} // namespace
