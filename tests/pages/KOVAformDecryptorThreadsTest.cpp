// KOVAformDecryptorThreadsTest.cpp - the client form on its page, over a service in a temporary
// installation tree whose delivery threads run: the checks and their messages, add, change and
// delete as the saved Configuration.xml and the threads show them, and changes made while the
// threads deliver.
#include "KOVAclientThread.h"
#include "KOVAformServiceTestSupport.h"
#include "TestPythonPeer.h"

#include <chrono>
#include <string>
#include <sys/stat.h>

namespace {

// Two clients: "Lab", which the routes "LabIn" and "WardIn" name, and "Idle", which no route
// names; the route "Spare" names no client.
std::string seed(uint16_t labPort) {
    // Both clients start with the engine that uses no QSD file and with mode 0, so a test that
    // needs the other engine posts it. Only Lab's port varies; Idle always gets port 1. The order
    // matters too, because the tests address Lab as index 1 and Idle as index 2.
    return "<Configuration LogLevel=\"3\">\n"
           "  <KovaMs>\n"
           "    <Receiver IncomingDirectory=\"incoming\">\n"
           "      <ReceiverRoute CpaName=\"LabIn\" Client=\"Lab\"/>\n"
           "      <ReceiverRoute CpaName=\"WardIn\" Client=\"Lab\"/>\n"
           "      <ReceiverRoute CpaName=\"Spare\" Client=\"\"/>\n"
           "    </Receiver>\n"
           "  </KovaMs>\n"
           "  <ClientList>\n"
           "    <Client Name=\"Lab\" PollTime=\"20\" HostAddress=\"127.0.0.1\" HostPort=\"" +
           std::to_string(labPort) +
           "\" ConnectionTimeOut=\"2000\" AckTimeOut=\"2000\" RetryCount=\"0\">\n"
           "      <AckVerification TRE:PolymorphicType=\"AckEngineNoQsd\" VerificationMode=\"0\"/>\n"
           "    </Client>\n"
           "    <Client Name=\"Idle\" PollTime=\"20\" HostAddress=\"127.0.0.1\" HostPort=\"1\" "
           "ConnectionTimeOut=\"2000\" AckTimeOut=\"2000\" RetryCount=\"0\">\n"
           "      <AckVerification TRE:PolymorphicType=\"AckEngineNoQsd\" VerificationMode=\"0\"/>\n"
           "    </Client>\n"
           "  </ClientList>\n"
           "</Configuration>\n";
}

using Reply = FormReply;

// Each test drives the page through add, modify and remove, which all end in requestPage, and then
// looks at the outcome from several sides: the reply, the saved file, the receiver's routes and
// the state of the threads. A successful change answers with a redirect, while a failed check
// answers 200 with the form shown again.
class KOVAformDecryptorThreads : public KOVAformServiceTest {
protected:
    // The order matters: the base prepares the fixture first, the incoming directory exists before
    // the configuration that names it is loaded, and the threads start last, when their clients
    // are known.
    void SetUp() override {
        KOVAformServiceTest::SetUp();
        Tree.makeDir("incoming");
        loadService(seed(LabPort));
        openSession();
        manager().startAll();
    }

    KOVAclientManager& manager() { return Service->clientManager(); }

    /// Requests editDecryptor.html with the query and the posted values (the session's cookie
    /// always, the form token as posted).
    Reply request(const Values& query, const Values& post) {
        return requestPage("editDecryptor.html", query, post);
    }
    /// Submits the form with the fields (a full, valid set that overrides change), the token and
    /// "Submit".
    Reply submit(const Values& query, const Values& overrides = {}) {
        // The default name is neither "Lab" nor "Idle", so an add without overrides is unique. A
        // modify without a Name therefore renames the client, which is why tests that mean to keep
        // a name post it again.
        return request(query, submitted(clientFields(), overrides));
    }
    Reply add(const Values& overrides = {}) { return submit({{"Action", "Add"}}, overrides); }
    // The page counts clients from 1, while the manager's thread(index) counts from 0: modify(1)
    // changes the client that thread(0) runs.
    Reply modify(int index, const Values& overrides = {}) {
        return submit({{"Action", "Modify"}, {"Index", std::to_string(index)}}, overrides);
    }
    /// The dashboard's Delete button: a POST of the token alone.
    Reply remove(int index) {
        return request({{"Action", "Delete"}, {"Index", std::to_string(index)}}, {{"FormToken", Token}});
    }

    /// The names of the clients, in order, with whether each thread runs.
    std::string clients() {
        // A star marks a running thread, so the seed gives "Lab* Idle*" once the threads have
        // started. A client whose thread has ended appears by its name alone, so one comparison
        // covers the order, the names and the running state.
        std::string names;
        for (uint32_t index = 0; index < manager().countOfThread(); ++index) {
            KOVAclientThread& thread = manager().thread(index);
            // The name belongs to the configuration, which the page changes and the threads use,
            // so it is read under the configuration's lock. The lock is taken anew for each client
            // and released at the end of each round.
            COLlocker lock(KOVAconfigurationLock());
            // A wait of 0 returns at once and only asks whether the thread has ended, so no star
            // is added when it returns true.
            names += (names.empty() ? "" : " ") + str(thread.client()->name()) + (thread.wait(0) ? "" : "*");
        }
        return names;
    }
    /// Writes a message file into the receiver's incoming directory, made two seconds ago so the
    /// thread takes it at once.
    std::string incoming(const std::string& name, const std::string& controlId) {
        return writeIncoming("incoming/" + name, controlId);
    }
    // F_OK asks only whether the path exists, not whether it can be read. The tests use it to see
    // whether a message file is still waiting or has been taken away.
    static bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

    // No server is expected at this port. Tests that need a delivery start a peer and post its
    // port through the form, so the seed can stay the same for all of them.
    uint16_t LabPort = 1;
};

// When several fields fail, their messages appear together, joined by break tags, so one submit
// reports them all. The expected text is compared whole, which also fixes the order of the
// messages.
TEST_F(KOVAformDecryptorThreads, EachFailedCheckShowsItsMessagesAndChangesNothing) {
    // The directory exists under the tree, so a check for mere existence would accept it. The last
    // two cases name it relatively and by its full path, and both must be refused as a file that
    // cannot be found.
    Tree.makeDir("qsd-directory");
    const FormCheckCase cases[] = {
        {"name and host empty",
         {{"Name", ""}, {"HostAddress", ""}},
         "<b>Name</b>: Required field has no value.<br><b>Host Address</b>: Required field has no value."},
        {"port with a letter", {{"HostPort", "12a"}}, "<b>Host Port</b>: Invalid integer."},
        {"port too large", {{"HostPort", "70000"}}, "<b>Host Port</b>: The port must be from 1 to 65535."},
        {"port 0", {{"HostPort", "0"}}, "<b>Host Port</b>: The port must be from 1 to 65535."},
        {"every integer empty",
         {{"HostPort", ""},
          {"PollTime", ""},
          {"ConnectionTimeOut", ""},
          {"AckTimeOut", ""},
          {"RetryCount", ""}},
         "<b>Host Port</b>: Required field has no value.<br><b>Poll Time</b>: Required field has no "
         "value.<br><b>Connection Time Out</b>: Required field has no value.<br><b>ACK Time Out</b>: "
         "Required field has no value.<br><b>Retry Count</b>: Required field has no value."},
        {"integers beyond 32 bits or signed",
         {{"PollTime", "4294967296"}, {"ConnectionTimeOut", "-1"}, {"AckTimeOut", " 5"}},
         "<b>Poll Time</b>: Invalid integer.<br><b>Connection Time Out</b>: Invalid integer.<br><b>ACK "
         "Time Out</b>: Invalid integer."},
        {"a taken name, with markup",
         {{"Name", "Lab"}},
         "<b>Name</b>: The name &quot;Lab&quot; is not a unique name."},
        {"control bytes",
         {{"Name", "a\tb"}, {"HostAddress", "host\n"}},
         "<b>Name</b>: The value must not contain control characters.<br><b>Host Address</b>: The value "
         "must not contain control characters."},
        {"a name too long",
         {{"Name", std::string(129, 'n')}},
         "<b>Name</b>: The value must be at most 128 bytes long."},
        {"QSD mode empty",
         {{"UseQsdFile", "AckEngineQsd"}, {"VerificationMode", ""}},
         "<b>ACK Verification Mode</b>: Required field has no value."},
        {"QSD file empty",
         {{"UseQsdFile", "AckEngineQsd"}, {"VerificationMode", "1"}},
         "<b>ACK Verification QSD File</b>: Required field has no value."},
        {"QSD file with a control byte, not needed in mode 0 but stored",
         {{"UseQsdFile", "AckEngineQsd"}, {"VerificationMode", "0"}, {"VerificationQsdFile", "a\x07.qsd"}},
         "<b>ACK Verification QSD File</b>: The value must not contain control characters."},
        {"QSD file missing",
         {{"UseQsdFile", "AckEngineQsd"}, {"VerificationMode", "1"}, {"VerificationQsdFile", "none.qsd"}},
         "<b>ACK Verification QSD File</b>: File cannot be found."},
        {"QSD file a directory under the executable's",
         {{"UseQsdFile", "AckEngineQsd"},
          {"VerificationMode", "2"},
          {"VerificationQsdFile", "qsd-directory"}},
         "<b>ACK Verification QSD File</b>: File cannot be found."},
        {"QSD file a directory given in full",
         {{"UseQsdFile", "AckEngineQsd"},
          {"VerificationMode", "1"},
          {"VerificationQsdFile", Tree / "qsd-directory"}},
         "<b>ACK Verification QSD File</b>: File cannot be found."},
    };
    // The whole file is compared after each case, so a change to any part of the configuration
    // would show, not only one to the client being edited.
    const std::string before = saved();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Every case goes through both add and modify. The modify addresses Idle, index 2, so that
        // "Lab" is another client's name there; at index 1 it would be the client's own name,
        // which is accepted.
        for (const bool change : {false, true}) {
            const Reply reply = change ? modify(2, c.Changes) : add(c.Changes);
            ASSERT_EQ(200, reply.Status) << reply.Error;
            EXPECT_EQ(c.Messages, postedError());
            // The messages stand above the form, which keeps the values just posted.
            EXPECT_TRUE(contains(reply.Body, "<p class=\"message\">" + c.Messages + "</p>")) << reply.Body;
            for (const auto& field : c.Changes) {
                // The engine is chosen from a list of options and has no value attribute of this
                // shape to look for. Values with a tab or a newline are left out of the
                // comparison. The others hold no characters that need escaping, so they can be
                // sought just as they were posted.
                if (field.first != "UseQsdFile" && field.second.find_first_of("\t\n") == std::string::npos) {
                    EXPECT_TRUE(
                        contains(reply.Body, "name=\"" + field.first + "\" value=\"" + field.second + "\""))
                        << field.first;
                }
            }
        }
        EXPECT_EQ(before, saved());
        // A refused change must leave both threads running as well as the names unchanged.
        EXPECT_EQ("Lab* Idle*", clients());
    }
    // A name that holds markup is quoted as text.
    ASSERT_TRUE(redirected(modify(2, {{"Name", "<b>Idle"}})));
    // Idle has just taken this name, so the add collides with it. The message must show the angle
    // brackets escaped, or the browser would read the name as a bold tag.
    add({{"Name", "<b>Idle"}});
    EXPECT_EQ("<b>Name</b>: The name &quot;&lt;b&gt;Idle&quot; is not a unique name.", postedError());
}

TEST_F(KOVAformDecryptorThreads, AnAddSavesAndStartsTheClientWhichTakesTheRoutesWithoutOne) {
    // The peer acknowledges with AA, HL7's code for an accepted message, so the delivery can
    // complete and the file can be removed.
    PythonPeer peer({KOVA_MLLP_RECEIVER, "AA"});
    // The peer's first line is the port it listens on. Reading it here also makes sure that the
    // peer is up before the client is pointed at it.
    const std::string port = peer.line();
    ASSERT_FALSE(port.empty());
    ASSERT_TRUE(redirected(add({{"Name", "Ward <2>"},
                                {"PollTime", "30"},
                                {"HostPort", port},
                                {"ConnectionTimeOut", "1500"},
                                {"AckTimeOut", "2500"},
                                {"RetryCount", "3"},
                                {"UseQsdFile", "AckEngineQsd"},
                                {"VerificationMode", "1"},
                                {"VerificationQsdFile", "ack_verify.qsd"}})));
    EXPECT_EQ("Lab* Idle* Ward <2>*", clients());
    // Only the route with an empty client changes: "Spare" goes to the new client, while "LabIn"
    // and "WardIn" keep Lab.
    EXPECT_EQ("LabIn=Lab WardIn=Lab Spare=Ward <2>", receiverRoutes());
    const std::string file = saved();
    // In the saved attribute only the less-than sign of "Ward <2>" is escaped and the greater-than
    // sign stands as it is, unlike in the page's messages, where both are escaped.
    EXPECT_TRUE(
        contains(file, "<Client Name=\"Ward &lt;2>\" PollTime=\"30\" HostAddress=\"127.0.0.1\" HostPort=\"" +
                           port + "\" ConnectionTimeOut=\"1500\" AckTimeOut=\"2500\" RetryCount=\"3\">"))
        << file;
    EXPECT_TRUE(contains(file, "TRE:PolymorphicType=\"AckEngineQsd\"")) << file;
    EXPECT_TRUE(contains(file, "VerificationQsdFileName=\"ack_verify.qsd\"")) << file;
    EXPECT_TRUE(contains(file, "CpaName=\"Spare\"")) << file;
    EXPECT_TRUE(contains(file, "Client=\"Ward &lt;2>\"")) << file;
    // The new thread delivers a file of its route.
    const std::string message = incoming("Spare-1.hl7", "SPARE1");
    EXPECT_EQ("received SPARE1", peer.line());
    // The peer may print its line before the thread has dealt with the answer and removed the
    // file, so the removal is awaited rather than checked once.
    EXPECT_TRUE(eventually([&] { return !exists(message); }));
}

// Routes refer to clients by name, so a rename has to carry the new name into each route that held
// the old one; otherwise "LabIn" and "WardIn" would name a client that no longer exists. The test
// then changes engines and modes to see which fields are checked and what is stored.
TEST_F(KOVAformDecryptorThreads, ARenameRenamesTheRoutesAndAChangeIsSavedWithTheThreadRunningAgain) {
    ASSERT_TRUE(redirected(modify(1, {{"Name", "Lab 2"},
                                      {"HostPort", "2600"},
                                      {"UseQsdFile", "AckEngineQsd"},
                                      {"VerificationMode", "2"},
                                      {"VerificationQsdFile", "ack_verify.qsd"}})));
    EXPECT_EQ("Lab 2* Idle*", clients());
    // "Spare" stays without a client: a modify updates the routes of the renamed client but,
    // unlike an add, does not take over free ones.
    EXPECT_EQ("LabIn=Lab 2 WardIn=Lab 2 Spare=", receiverRoutes());
    std::string file = saved();
    EXPECT_TRUE(
        contains(file, "<Client Name=\"Lab 2\" PollTime=\"20\" HostAddress=\"127.0.0.1\" HostPort=\"2600\""))
        << file;
    EXPECT_TRUE(contains(file, "<ReceiverRoute CpaName=\"LabIn\"")) << file;
    EXPECT_EQ(2u, count(file, "Client=\"Lab 2\"")) << file;
    // The closing quote is part of the search, so the new name "Lab 2" does not match and only a
    // leftover old reference would.
    EXPECT_FALSE(contains(file, "Client=\"Lab\"")) << file;
    // The page shows the stored values, the engine's type chosen.
    Reply shown = request({{"Action", "Modify"}, {"Index", "1"}}, {});
    EXPECT_TRUE(contains(shown.Body, "name=\"Name\" value=\"Lab 2\"")) << shown.Body << shown.Error;
    EXPECT_TRUE(contains(shown.Body, "name=\"VerificationMode\" value=\"2\"")) << shown.Body;
    EXPECT_TRUE(contains(shown.Body, "name=\"VerificationQsdFile\" value=\"ack_verify.qsd\"")) << shown.Body;
    EXPECT_TRUE(contains(shown.Body, "<option value=\"AckEngineQsd\" selected>")) << shown.Body;

    // Without a QSD file the posted mode is stored as given, and neither it nor a file is checked.
    ASSERT_TRUE(redirected(
        modify(1, {{"Name", "Lab 2"}, {"VerificationMode", "7x"}, {"VerificationQsdFile", "none"}})));
    file = saved();
    EXPECT_TRUE(contains(file, "<AckVerification TRE:PolymorphicType=\"AckEngineNoQsd\"")) << file;
    // The number is taken from the leading digits, so the posted "7x" is stored as 7.
    EXPECT_TRUE(contains(file, "VerificationMode=\"7\"")) << file;
    shown = request({{"Action", "Modify"}, {"Index", "1"}}, {});
    EXPECT_TRUE(contains(shown.Body, "<option value=\"AckEngineNoQsd\" selected>")) << shown.Body;
    // Mode 0 demands no file; a file found only in the executable's directory passes by its name.
    EXPECT_TRUE(
        redirected(modify(2, {{"Name", "Idle"}, {"UseQsdFile", "AckEngineQsd"}, {"VerificationMode", "0"}})));
    // The copy gets a name that exists nowhere else in the test, so finding it shows that the
    // executable's directory was searched.
    Tree.write("only-here.qsd", Tree.read("ack_verify.qsd"));
    EXPECT_TRUE(redirected(modify(2, {{"Name", "Idle"},
                                      {"UseQsdFile", "AckEngineQsd"},
                                      {"VerificationMode", "1"},
                                      {"VerificationQsdFile", "only-here.qsd"}})));
    // The name is stored as posted, without the directory in which the file was found.
    EXPECT_TRUE(contains(saved(), "VerificationQsdFileName=\"only-here.qsd\""));
    EXPECT_EQ("Lab 2* Idle*", clients());
}

// A client that a route still names must stay, or the route would point to nothing. Lab is used by
// two routes, and the message names the first, "LabIn".
TEST_F(KOVAformDecryptorThreads, ADeleteIsRefusedWhileARouteNamesTheClientAndOtherwiseStopsAndRemovesIt) {
    const std::string before = saved();
    // A delete answers with a redirect whether it succeeds or not, so the refusal can only be seen
    // in the session's ErrorMessage.
    EXPECT_TRUE(redirected(remove(1)));
    EXPECT_EQ(
        "The decryptor \"Lab\" cannot be removed.<br>The receiver route \"LabIn\" is currently using it.",
        str(*Web.sessionValue(Session, "ErrorMessage")));
    EXPECT_EQ("Lab* Idle*", clients());
    EXPECT_EQ(before, saved());

    // The message is cleared so that the empty value expected below can only mean that the second
    // delete reported nothing.
    Web.setSessionValue(Session, "ErrorMessage", "");
    // The refused delete left Lab in place, so Idle still has index 2.
    EXPECT_TRUE(redirected(remove(2)));
    EXPECT_EQ("", str(*Web.sessionValue(Session, "ErrorMessage")));
    EXPECT_EQ("Lab*", clients());
    EXPECT_FALSE(contains(saved(), "Idle"));
}

TEST_F(KOVAformDecryptorThreads, AnIndexBeyondTheListGivesTheErrorPageAndChangesNothing) {
    const std::string before = saved();
    // With two clients, 3 is the first index past the end. The others are a negative number and
    // one too large for 32 bits, which must not be cut down or wrapped into an index that exists.
    for (const char* index : {"3", "-1", "99999999999"}) {
        SCOPED_TRACE(index);
        for (const char* action : {"Modify", "Delete"}) {
            // The modify posts a complete, valid form, so the index is the only reason left for it
            // to fail; the delete posts just the token, as the dashboard does.
            const Reply reply = std::string(action) == "Modify"
                                    ? submit({{"Action", action}, {"Index", index}})
                                    : request({{"Action", action}, {"Index", index}}, {{"FormToken", Token}});
            // A bad index is an error of the request and not of a field, so the answer is status
            // 500 and not the form with a message.
            EXPECT_EQ(500, reply.Status) << action;
            EXPECT_TRUE(contains(reply.Error, "There is no ")) << reply.Error;
            EXPECT_EQ(before, saved());
            EXPECT_EQ("Lab* Idle*", clients());
            EXPECT_EQ("LabIn=Lab WardIn=Lab Spare=", receiverRoutes());
        }
    }
}

// A change has to stop the client's thread and start it again. Here the stop meets a thread that
// has sent its message and waits for an answer that will not come, and the request must still
// return.
TEST_F(KOVAformDecryptorThreads, AChangeWhileTheThreadWaitsForASilentPeerReturnsAndTheFileKeepsItsName) {
    // A peer that takes one message and never answers.
    PythonPeer peer({"-c", "import socket, time\n"
                           "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen()\n"
                           "print(s.getsockname()[1], flush=True)\n"
                           "c, _ = s.accept(); data = b''\n"
                           "while b'\\x1c\\r' not in data:\n"
                           "    data += c.recv(65536)\n"
                           "print('received', flush=True)\n"
                           "time.sleep(600)\n"});
    // The peer listens before it prints its port, so a connection made after this line is accepted
    // even if the script has not yet reached accept.
    const std::string port = peer.line();
    ASSERT_FALSE(port.empty());
    ASSERT_TRUE(redirected(modify(1, {{"Name", "Lab"}, {"HostPort", port}, {"AckTimeOut", "600000"}})));
    const std::string message = incoming("LabIn-1.hl7", "WAIT1");
    // This line proves that the whole message has arrived, up to the end bytes 1C 0D of its MLLP
    // frame. From here the thread has only the answer to wait for, so the next change falls into
    // that wait.
    ASSERT_EQ("received", peer.line());

    // The steady clock does not jump when the system time is set, so the measured span is real
    // elapsed time.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(redirected(
        modify(1, {{"Name", "Lab"}, {"HostPort", port}, {"AckTimeOut", "600000"}, {"PollTime", "25"}})));
    // Far sooner than the answer's time-out: the stop gave the answer in flight a short wait only.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    // The message was sent but never acknowledged, so it does not count as delivered and its file
    // must remain under its original name.
    EXPECT_TRUE(exists(message));
    EXPECT_TRUE(contains(saved(), "PollTime=\"25\""));
    EXPECT_EQ("Lab* Idle*", clients());
}

// Each change replaces the engine that judges the answers while the thread may be in the middle of
// a delivery. Fifty switches with deliveries in between give a clash between the page and the
// thread many chances to appear.
TEST_F(KOVAformDecryptorThreads, SwitchingTheEngineWhileTheThreadDeliversStaysSound) {
    PythonPeer peer({KOVA_MLLP_RECEIVER, "AA"});
    const std::string port = peer.line();
    ASSERT_FALSE(port.empty());
    ASSERT_TRUE(redirected(modify(1, {{"Name", "Lab"}, {"HostPort", port}})));
    // Sixty files for fifty rounds: each round reads one delivery, so about ten are left over and
    // the thread does not run out of work before the last switch.
    for (int file = 0; file < 60; ++file) {
        incoming("LabIn-" + std::to_string(file) + ".hl7", "M" + std::to_string(file));
    }
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const Values qsd = {{"Name", "Lab"},
                            {"HostPort", port},
                            {"UseQsdFile", "AckEngineQsd"},
                            {"VerificationMode", "1"},
                            {"VerificationQsdFile", "ack_verify.qsd"}};
        const Values noQsd = {{"Name", "Lab"}, {"HostPort", port}, {"VerificationMode", "2"}};
        // Even rounds choose the QSD engine and odd rounds the one without a file, so each round
        // changes the type and not just a setting.
        ASSERT_TRUE(redirected(modify(1, round % 2 == 0 ? qsd : noQsd)));
        // A delivery between every two changes.
        ASSERT_EQ(0u, peer.line().find("received M"));
    }
    EXPECT_EQ("Lab* Idle*", clients());
}

// Opening the form is a request without posted values. It must neither save nor report the empty
// fields as missing.
TEST_F(KOVAformDecryptorThreads, TheAddFormIsEmptyInsideItsWindowAndPostsToItself) {
    const Reply reply = request({{"Action", "Add"}}, {});
    ASSERT_EQ(200, reply.Status) << reply.Error;
    const std::string& page = reply.Body;
    // The window's close link leads back to the dashboard.
    EXPECT_TRUE(contains(page, "<td class=header>LLP client</td>")) << page;
    EXPECT_TRUE(contains(page, "<a href=\"dashboard.html?tabMode=0\"><img src=\"images/x.gif\"")) << page;
    // No action: the query's Action and Index come back as they were.
    EXPECT_TRUE(contains(page, "<form id=\"decryptor\" method=\"post\">")) << page;
    EXPECT_TRUE(contains(page, "<input type=\"hidden\" name=\"FormToken\" value=\"" + Token + "\">")) << page;
    EXPECT_TRUE(contains(page, "<input type=\"submit\" name=\"Submit\" value=\"Save\">")) << page;
    // Messages belong to a submit that failed, so the first display must have no message paragraph
    // at all, not even an empty one.
    EXPECT_FALSE(contains(page, "class=\"message\"")) << page;
    // The field names come from the same set that the other tests submit, so a field that the page
    // dropped or renamed would show here.
    for (const auto& field : clientFields()) {
        if (field.first != "UseQsdFile") {
            EXPECT_TRUE(contains(page, "name=\"" + field.first + "\" value=\"\"")) << field.first;
        }
    }
    // A new form offers the QSD engine first, whereas the fields the tests submit choose the one
    // without a file unless they are overridden.
    EXPECT_TRUE(contains(page, "<option value=\"AckEngineQsd\" selected>")) << page;
}

} // namespace
