// Tests of the web server over real sockets: its configuration file, start and its hand-over
// with the network thread, the daily logs, the listening address, and what curl sees.
#include "TEMwebServer.h"

#include "COLerror.h"
#include "COLostream.h"
#include "FILfilePath.h"
#include "HTPconnection.h"
#include "HTPrequest.h"
#include "HTPresponse.h"
#include "NETfunctions.h"
#include "TEMhostNameCache.h"
#include "TEMtestLogs.h"
#include "TEMtestResolver.h"
#include "TEMwebServerConfiguration.h"
#include "TRErootInstance.h"
#include "TestExecutableDirectory.h"
#include "TestLoopback.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Copies by size rather than up to the first zero byte, so a comparison in a test sees the whole
// text.
std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

// Turns a throwing call into a comparable string: the error's description, or "" when the action
// returns normally. Other exception types pass through and fail the test.
template <class Action>
std::string errorOf(Action action) {
    try {
        action();
    } catch (const COLerror& error) {
        return error.Description();
    }
    return "";
}

// The file names in a directory, sorted.
std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, the same as an empty one, so callers
    // can ask about a log directory that was never made.
    if (DIR* listing = ::opendir(directory.c_str())) {
        while (dirent* entry = ::readdir(listing)) {
            // Skips "." and "..", which readdir reports too, and with them hidden files.
            if (entry->d_name[0] != '.') {
                names.push_back(entry->d_name);
            }
        }
        ::closedir(listing);
    }
    // readdir promises no order; sorting lets tests compare the result with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// What curl gets for the URL: the status code, or "" when it cannot connect.
std::string curlStatus(const std::string& url) {
    // -g stops curl from reading brackets in the URL as a range, which the path with "[END]"
    // needs. -m 10 ends a request that hangs, and -w leaves the status code as the only output.
    // The URL stands in single quotes for the shell, so it must not contain one.
    const std::string command = "curl -g -s -o /dev/null -m 10 -w '%{http_code}' '" + url + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "";
    }
    char buffer[64] = {};
    const size_t count = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    ::pclose(pipe);
    // curl prints 000 when it got no HTTP status at all, so a timeout also comes back as "".
    return std::string(buffer, count) == "000" ? "" : std::string(buffer, count);
}

// Whether a TCP connection to the address and port is accepted.
bool accepts(const char* address, uint16_t port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &peer.sin_addr);
    // The kernel completes the handshake for a listening socket, so this tells whether something
    // listens there, not whether a request would be answered.
    const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
    ::close(socket);
    return connected;
}

// Answers every GET 200 after writing its access entry; "/fail" also writes an error entry.
class LoggingConnection : public HTPconnection {
public:
    using HTPconnection::HTPconnection;

    void handleRequest(HTPrequest& request) override {
        // The cast holds because LoggingServer, which is a TEMwebServer, creates these connections
        // and passes itself as their server.
        TEMwebServer* web = static_cast<TEMwebServer*>(server());
        // The access entry comes before the error entry, so in the access log the error's note
        // follows the request it belongs to. Both calls come before the response, so once curl has
        // its status they have been made.
        web->accessLogEntry(request, this);
        if (str(request.path()) == "/fail") {
            web->errorLog("style refused", this, &request);
        }
        response().setText("logged", "txt");
        sendResponse();
    }
};

class LoggingServer : public TEMwebServer {
public:
    // The connections call this server's virtual operations: they go before its type does.
    ~LoggingServer() override { shutDown(); }
    HTPconnection* createRequestHandler() override { return new LoggingConnection(acceptedSocket(), this); }
};

// Answers every request 501 with the connection base's handlers: the server's own life, without
// the request pipeline's entries in its logs.
class PlainServer : public TEMwebServer {
public:
    ~PlainServer() override { shutDown(); }
    // The qualified call goes straight to HTPserver's version, past any override in between, which
    // is what keeps request entries out of this server's logs.
    HTPconnection* createRequestHandler() override { return HTPserver::createRequestHandler(); }
};

// GoogleTest builds a new fixture for each test, so each starts with its own Base. Servers are
// locals of the test bodies and are therefore gone before Base is destroyed.
class TEMwebServerThreads : public ::testing::Test {
protected:
    // Writes WebServerConfiguration.xml into the base directory with the attributes given.
    std::string configure(const std::string& attributes) {
        // The attributes go into the XML as they stand, so callers supply the quotes and any
        // escaping. Each call writes the same file name; a test with two servers starts the first
        // before it writes the second's configuration.
        return Base.write("WebServerConfiguration.xml",
                          "<?xml version=\"1.0\"?>\n<TEMwebServerConfiguration " + attributes + "/>\n");
    }
    // A configuration on a free port that logs both ways into "logs".
    std::string configureLogging(uint16_t port, const std::string& more = "") {
        return configure("Port=\"" + std::to_string(port) +
                         "\" LogDirectory=\"logs\" AccessLogging=\"true\" ErrorLogging=\"true\" " + more);
    }
    // Returns the whole log as one string. Tests with a switched-off log count on a file that does
    // not exist reading as empty text.
    std::string log(const std::string& prefix) { return Base.read("logs/" + todaysLog(prefix)); }

    TestExecutableDirectory Base;
};

TEST_F(TEMwebServerThreads, StartsOnTheConfiguredPortLogsAndShutsDown) {
    const uint16_t port = freeLocalPort();
    const std::string file = configureLogging(port);
    {
        // The inner block ends the server's life before the logs are read, so the shutdown entry
        // is already in them.
        PlainServer server;
        EXPECT_EQ(port, server.start(file.c_str(), Base.path().c_str()));
        EXPECT_EQ("501", curlStatus("http://127.0.0.1:" + std::to_string(port) + "/index.html"));
        // Both files exist while the server still runs; "AccessLog" sorts before "ErrorLog", as
        // filesIn returns them.
        EXPECT_EQ(std::vector<std::string>({todaysLog("AccessLog"), todaysLog("ErrorLog")}),
                  filesIn(Base / "logs"));
    }
    // Starts at the bracket that closes the entry's time stamp and ends with the one that opens
    // the next entry, so a match also proves that another entry follows directly.
    const std::string started = "] Server started on port " + std::to_string(port) + ".\r\n\r\n[";
    for (const char* prefix : {"AccessLog", "ErrorLog"}) {
        const std::string text = log(prefix);
        SCOPED_TRACE(text);
        ASSERT_EQ('[', text[0]);
        EXPECT_NE(std::string::npos, text.find(started));
        // The match begins with "]", so searching two characters further on finds the bracket
        // closing the next stamp. Comparing from there to the end of the text proves that the
        // shutdown entry is the second and last one, and that the 501 request left no entry.
        EXPECT_EQ("] Server shutting down.\r\n\r\n", text.substr(text.find(']', text.find(started) + 2)));
    }
}

TEST_F(TEMwebServerThreads, ListensOnLoopbackUnlessTheConfigurationSaysOtherwise) {
    // 127.0.0.2 reaches a socket bound to every interface, but not one bound to 127.0.0.1.
    const struct {
        const char* attribute;
        uint32_t address;
        bool reachedOnOtherLoopback;
    } cases[] = {
        {"", htonl(INADDR_LOOPBACK), false},
        {"ListenAddress=\"\"", htonl(INADDR_LOOPBACK), false},
        {"ListenAddress=\"0.0.0.0\"", NETlistener::AnyAddress, true},
        {"ListenAddress=\"127.0.0.1\"", htonl(INADDR_LOOPBACK), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.attribute);
        // Each row takes its own port, so none depends on the previous row's port being free
        // again.
        const uint16_t port = freeLocalPort();
        TEMwebServer server;
        server.start(configure("Port=\"" + std::to_string(port) + "\" " + row.attribute).c_str(),
                     Base.path().c_str());
        // Addresses are compared in network byte order, hence the htonl in the table.
        EXPECT_EQ(row.address, server.localAddress());
        EXPECT_TRUE(accepts("127.0.0.1", port));
        EXPECT_EQ(row.reachedOnOtherLoopback, accepts("127.0.0.2", port));
    }
}

TEST_F(TEMwebServerThreads, ListenAddressThatIsNoDottedAddressFailsTheStart) {
    // One case for each way to be wrong: a host name, the broadcast address, whose value is also
    // INADDR_NONE, a last part above 255, and an IPv6 address.
    for (const char* address : {"localhost", "255.255.255.255", "10.0.0.300", "::1"}) {
        SCOPED_TRACE(address);
        TEMwebServer server;
        const std::string file =
            configure("Port=\"" + std::to_string(freeLocalPort()) + "\" ListenAddress=\"" + address + "\"");
        EXPECT_NE(std::string::npos, errorOf([&] {
                                         server.start(file.c_str(), Base.path().c_str());
                                     }).find("ListenAddress must be a dotted IPv4 address."));
        // A refused address must leave no listener behind, not even on the loopback default.
        EXPECT_FALSE(server.isListening());
    }
}

TEST_F(TEMwebServerThreads, SecondServerOnTheSamePortFailsAndTheFirstStillServes) {
    const uint16_t port = freeLocalPort();
    // Declared outside the block so that it outlives the second server; it has no log settings, so
    // the logs read below hold the second server's entries alone.
    PlainServer first;
    first.start(configure("Port=\"" + std::to_string(port) + "\"").c_str(), Base.path().c_str());
    {
        TEMwebServer second;
        EXPECT_EQ("TEMwebServer unable to listen on the specified port: " + std::to_string(port) +
                      ". Please note that only one server can listen on a given port at a time.\n",
                  errorOf([&] { second.start(configureLogging(port).c_str(), Base.path().c_str()); }));
        // Nothing was served: the access log holds the note of the error entry alone.
        const std::string access = log("AccessLog");
        // Position 0 means that no "Server started" line came before the failure.
        EXPECT_EQ(0u, access.find("Error:      ["));
        // 37 is the length of the searched text: 33 visible characters and two line ends of two
        // bytes. The sum equals the size only if nothing follows, which holds here because the
        // second server is still alive and has not yet logged its shutdown.
        EXPECT_EQ(access.find("] Refer to error log for details.\r\n\r\n") + 37, access.size());
    }
    // Read after the second server is destroyed, so its shutdown line now follows the error entry.
    const std::string entry = log("ErrorLog");
    SCOPED_TRACE(entry);
    EXPECT_EQ(0u, entry.find("[START]\r\nTime:       "));
    EXPECT_NE(std::string::npos, entry.find("\r\nHost:       Server\r\nUnique ID:  "));
    EXPECT_NE(std::string::npos, entry.find("Failed bind operation."));
    // The failure belongs to no request, so the host reads "Server" and the request's lines are
    // left out.
    EXPECT_EQ(std::string::npos, entry.find("Method:"));
    EXPECT_EQ(std::string::npos, entry.find("URI:"));
    EXPECT_NE(std::string::npos, entry.find("\r\n[END]\r\n\r\n["));
    // The last "[" opens the final entry's stamp. The inner find counts from just after it, so
    // that offset is added back before cutting at the closing "]"; the rest must be the shutdown
    // text up to the end of the file.
    EXPECT_EQ("] Server shutting down.\r\n\r\n",
              entry.substr(entry.rfind('[') + 1 + entry.substr(entry.rfind('[') + 1).find(']')));
    // Asked after the second server has failed and gone, so neither its start nor its shutdown
    // disturbed the first one's listener.
    EXPECT_EQ("501", curlStatus("http://127.0.0.1:" + std::to_string(port) + "/"));
}

TEST_F(TEMwebServerThreads, SwitchedOffLogsWriteNothing) {
    struct {
        const char* switches;
        bool accessFile;
        bool errorFile;
    } cases[] = {
        {"AccessLogging=\"false\" ErrorLogging=\"true\"", false, true},
        {"AccessLogging=\"true\" ErrorLogging=\"false\"", true, false},
        {"", false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.switches);
        // The directory exists in each row, so a missing log file comes from the switches and not
        // from a missing place to write.
        const std::string logs = Base.makeDir("logs");
        {
            TEMwebServer server;
            server.start(configure("Port=\"" + std::to_string(freeLocalPort()) + "\" LogDirectory=\"logs\" " +
                                   row.switches)
                             .c_str(),
                         Base.path().c_str());
            // Neither connection nor request is involved: "Server" stands for the host and the
            // request is null. With both logs on, this call would write to both.
            server.errorLogEntry(COLerror("refused", 1), "Server", nullptr);
        }
        const std::string access = log("AccessLog");
        const std::string error = log("ErrorLog");
        // In the first row the directory holds the error log, so the file count alone would be
        // true; the access log's own size decides.
        EXPECT_EQ(row.accessFile, filesIn(logs).size() > 0 && access.size() > 0);
        EXPECT_EQ(row.errorFile, error.find("[START]") != std::string::npos);
        // The note about an error entry is written only where that entry is.
        EXPECT_EQ(row.accessFile && row.errorFile, access.find("Refer to error log") != std::string::npos);
        // Each switch adds 0 or 1, so the rows expect 1, 1 and 0 files and an extra file of
        // another name fails too.
        EXPECT_EQ(size_t(row.accessFile) + size_t(row.errorFile), filesIn(logs).size());
        // Emptied for the next row, whose file count would otherwise include these. The server is
        // already destroyed, so it writes nothing more here.
        for (const std::string& name : filesIn(logs)) {
            std::remove((logs + "/" + name).c_str());
        }
    }
}

TEST_F(TEMwebServerThreads, PortZeroMeansEightyAndOnlyPortMeansNoLogs) {
    {
        // Not waiting: port 80 may be taken on this machine.
        TEMwebServer server(true);
        // The configuration has no Port attribute at all, and start reports the port it settled
        // on.
        EXPECT_EQ(80, server.start(configure("").c_str(), Base.path().c_str()));
    }
    const uint16_t port = freeLocalPort();
    {
        TEMwebServer server;
        EXPECT_EQ(port, server.start(configure("Port=\"" + std::to_string(port) + "\"").c_str(), ""));
        EXPECT_EQ("", str(server.defaultPage()));
    }
    // Both servers used the same configuration file name, so that one file is all that may be
    // there: neither server made a log file or a directory.
    EXPECT_EQ(std::vector<std::string>({"WebServerConfiguration.xml"}), filesIn(Base.path()));
}

TEST_F(TEMwebServerThreads, DirectoriesAreRelativeToTheBaseDirectory) {
    const std::string file =
        configure("Port=\"" + std::to_string(freeLocalPort()) +
                  "\" DocumentsDirectory=\"docs\" ServerDocumentsDirectory=\"server/pages\" "
                  "DefaultPage=\"index.html\"");
    const struct {
        std::string base;
        // A base given to start is used as it is; an empty one falls back to the executable's
        // directory, which Base stands in. "/srv/kova" is not created here, since the checks only
        // look at the composed paths.
        std::string expected;
    } cases[] = {{"/srv/kova", "/srv/kova"}, {"", Base.path()}};
    for (const auto& row : cases) {
        // Both rows use one file and so one port; the server is destroyed at the end of each pass,
        // before the next one starts on it.
        TEMwebServer server;
        server.start(file.c_str(), row.base.c_str());
        COLstring path;
        server.documentsDirectory().completeFilePath(path);
        EXPECT_EQ(row.expected + "/docs", str(path));
        // The same string is passed again: the expected value holds only if completeFilePath
        // replaces the text instead of appending to it.
        server.serverDocumentsDirectory().completeFilePath(path);
        EXPECT_EQ(row.expected + "/server/pages", str(path));
        EXPECT_EQ("index.html", str(server.defaultPage()));
    }
}

TEST_F(TEMwebServerThreads, LogDirectoryThatCannotBeMadeLetsTheServerStart) {
    // An ordinary file already has the name, so the log directory cannot be created.
    Base.write("logs", "a file where the directory should be");
    const uint16_t port = freeLocalPort();
    // Capturing starts before the server exists and ends after its block, so messages from both
    // start and shutdown are included.
    testing::internal::CaptureStderr();
    {
        // PlainServer logs nothing for the request below; a logged request would raise the count
        // of four messages.
        PlainServer server;
        EXPECT_EQ(port, server.start(configureLogging(port).c_str(), Base.path().c_str()));
        EXPECT_EQ("501", curlStatus("http://127.0.0.1:" + std::to_string(port) + "/"));
    }
    const std::string told = testing::internal::GetCapturedStderr();
    // Start and shutdown, each into both logs.
    EXPECT_EQ(4u, countOf(told, "Error while creating new date file sink: ")) << told;
}

TEST_F(TEMwebServerThreads, AccessEntryEscapesThePathAndNeverWaitsForTheHostName) {
    const uint16_t port = freeLocalPort();
    // The look-up waits until the test lets it go.
    TEMtestResolver resolver("front\ndesk.example", true);
    {
        LoggingServer server;
        // Set before start, so no request can reach a real resolver. The resolver is declared
        // outside the block and outlives the server that calls it.
        server.hostNames().setResolver(resolver.function());
        server.start(configureLogging(port).c_str(), Base.path().c_str());
        const std::string url = "http://127.0.0.1:" + std::to_string(port);
        // The look-up hangs, yet the request is answered.
        EXPECT_EQ("200", curlStatus(url + "/a%0D%0A[END]%09b"));
        resolver.release();
        // Waits until the released look-up has finished, so that the second request finds the name
        // known; without this its entry could still say "unresolved".
        EXPECT_TRUE(server.hostNames().waitUntilIdle(10000));
        EXPECT_EQ(1, resolver.calls());
        EXPECT_EQ("200", curlStatus(url + "/fail"));
    }
    const std::string access = log("AccessLog");
    SCOPED_TRACE(access);
    // The log opens with the "Server started" entry, so the first request's entry follows the
    // first blank line. Adding 4 skips the two line ends and puts the position on "Time:".
    const size_t first = access.find("\r\n\r\nTime:       ") + 4;
    // Steps over the time line, whose value cannot be predicted. Everything from the host line up
    // to the next entry's "Time:" is then compared exactly, so the decoded %0D%0A and %09 must
    // appear as visible escapes and not start a new line.
    const size_t host = access.find("\r\n", first) + 2;
    EXPECT_EQ(
        "Host:       127.0.0.1 (unresolved)\r\nMethod:     GET\r\nURI:        /a\\r\\n[END]\\tb\r\n\r\n",
        access.substr(host, access.find("Time:", host) - host));
    // The line feed in the host name shows as \x0A, not as the \n used for the path. The note
    // follows the request's blank line directly.
    EXPECT_NE(std::string::npos, access.find("Host:       127.0.0.1 (front\\x0Adesk.example)\r\n"
                                             "Method:     GET\r\nURI:        /fail\r\n\r\nError:      ["));

    // The error entry and its note in the access log share the unique id.
    const std::string error = log("ErrorLog");
    SCOPED_TRACE(error);
    // "Unique ID:  " is 12 characters long, so the id runs from there to the end of its line.
    const size_t idAt = error.find("Unique ID:  ") + 12;
    const std::string id = error.substr(idAt, error.find("\r\n", idAt) - idAt);
    EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789"));
    EXPECT_NE(std::string::npos,
              access.find("Error:      [" + id + "] Refer to error log for details.\r\n\r\n"));
    // The time is cut out of the entry itself, the 12 again being the length of its label, and put
    // back into the expected text. Every other byte from [START] to the blank line after [END] is
    // thus compared literally.
    EXPECT_NE(std::string::npos,
              error.find("[START]\r\nTime:       " +
                         error.substr(error.find("Time:       ") + 12,
                                      error.find("\r\nHost:") - error.find("Time:") - 12) +
                         "\r\nHost:       127.0.0.1 (front\\x0Adesk.example)\r\nMethod:     GET\r\n"
                         "URI:        /fail\r\nUnique ID:  " +
                         id + "\r\nError:      File:  Line: 0\r\n\r\nstyle refused\r\n[END]\r\n\r\n"));
}

TEST_F(TEMwebServerThreads, SessionsGoThroughTheTable) {
    // The server is never started: sessions need neither a port nor a configuration.
    TEMwebServer server;
    const uint64_t id = server.createSession();
    EXPECT_TRUE(server.hasSession(id));
    EXPECT_FALSE(server.hasSession(id + 1));
    EXPECT_TRUE(server.setSessionValue(id, "Error", "Port taken"));
    EXPECT_FALSE(server.setSessionValue(id + 1, "Error", "x"));
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(nullptr, server.sessionValue(id, "Error"));
    EXPECT_EQ("Port taken", str(*server.sessionValue(id, "Error")));
    EXPECT_NE(nullptr, server.sessionValues(id));
    EXPECT_NE(nullptr, server.sessionTreeValues(id));
    // Still null after the refused setSessionValue above, so setting a value on an unknown id does
    // not create a session.
    EXPECT_EQ(nullptr, server.sessionValues(id + 1));
    EXPECT_TRUE(server.removeSessionValue(id, "Error"));
    EXPECT_EQ(nullptr, server.sessionValue(id, "Error"));
}

// The configuration file alone, without a network thread.
class TEMwebServerConfigurationTest : public ::testing::Test {
protected:
    // Gives "" on success and the error's description otherwise. A relative name is looked up in
    // the executable's directory, where Base writes its files.
    std::string load(const std::string& name) {
        return errorOf([&] { TEMwebServer::loadConfiguration(name.c_str(), Root, Configuration); });
    }

    TestExecutableDirectory Base;
    // Members are destroyed in reverse order, so the configuration goes before the root it was
    // loaded with.
    TRErootInstance Root;
    TEMwebServerConfiguration Configuration;
};

TEST_F(TEMwebServerConfigurationTest, ReadsEveryMemberRelativeToTheExecutableDirectory) {
    Base.write("WebServerConfiguration.xml",
               "<TEMwebServerConfiguration DocumentsDirectory=\"docs\" ServerDocumentsDirectory=\"server\" "
               "DefaultPage=\"index.html\" Port=\"65535\" LogDirectory=\"logs\" AccessLogging=\"true\" "
               "ErrorLogging=\"false\" ListenAddress=\"0.0.0.0\" HostNames=\"a.example,b.example\"/>");
    ASSERT_EQ("", load("WebServerConfiguration.xml"));
    // The directories come back exactly as written; they are joined to a base directory only by
    // the server.
    EXPECT_EQ("docs", str(Configuration.documentsDirectory()));
    EXPECT_EQ("server", str(Configuration.serverDocumentsDirectory()));
    EXPECT_EQ("index.html", str(Configuration.defaultPage()));
    // The largest 16-bit number, so a port kept in a signed or narrower type would show here.
    EXPECT_EQ(65535, Configuration.port());
    EXPECT_EQ("logs", str(Configuration.logDirectory()));
    EXPECT_TRUE(Configuration.accessLogging());
    EXPECT_FALSE(Configuration.errorLogging());
    EXPECT_EQ("0.0.0.0", str(Configuration.listenAddress()));
    EXPECT_EQ("a.example,b.example", str(Configuration.hostNames()));
}

TEST_F(TEMwebServerConfigurationTest, MembersNotGivenKeepTheInitialValues) {
    Base.write("only-port.xml", "<TEMwebServerConfiguration Port=\"8080\"/>");
    // A complete path is accepted as well as the bare name used in the test above.
    ASSERT_EQ("", load(Base / "only-port.xml"));
    EXPECT_EQ(8080, Configuration.port());
    EXPECT_FALSE(Configuration.accessLogging());
    EXPECT_FALSE(Configuration.errorLogging());
    EXPECT_EQ("", str(Configuration.logDirectory()));
    EXPECT_EQ("", str(Configuration.listenAddress()));
}

TEST_F(TEMwebServerConfigurationTest, FailuresNameTheCompletePath) {
    // The message must hold the complete path although load is given just "web.xml".
    const std::string prefix =
        "Unable to load TEM web server configuration from " + (Base / "web.xml") + ". Error: ";
    const char* const files[] = {
        nullptr,                                   // missing
        "<WebServerConfiguration Port=\"80\"/>",   // another root element
        "<TEMwebServerConfiguration Port=\"80\">", // not well formed
    };
    // The missing file has to come first, because the later rows write web.xml and leave it there.
    for (const char* content : files) {
        SCOPED_TRACE(content ? content : "missing");
        if (content != nullptr) {
            Base.write("web.xml", content);
        }
        const std::string error = load("web.xml");
        // substr stops at the end of a shorter text, so an empty or brief error fails the
        // comparison instead of throwing.
        EXPECT_EQ(prefix, error.substr(0, prefix.size()));
        EXPECT_LT(prefix.size(), error.size()) << "the reader's description follows";
    }
}

TEST(TEMwebServerTimeStamp, NumbersWithoutLeadingZeros) {
    // The arguments run from year down to second, while the text puts the time first and then
    // month/day/year: 2008, 1, 6 becomes 1/6/2008. The 12/31 row below settles which of the two is
    // the month.
    EXPECT_EQ("9:5:3 1/6/2008", str(TEMwebServer::timeStamp(2008, 1, 6, 9, 5, 3)));
    EXPECT_EQ("23:59:59 12/31/2026", str(TEMwebServer::timeStamp(2026, 12, 31, 23, 59, 59)));
    // Midnight is hour 0 on a 24-hour clock, and zeros are written as a single digit.
    EXPECT_EQ("0:0:0 2/1/2000", str(TEMwebServer::timeStamp(2000, 2, 1, 0, 0, 0)));
}

} // namespace
