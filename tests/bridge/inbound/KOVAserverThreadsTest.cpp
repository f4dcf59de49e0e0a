// Tests of the LLP servers with scripted peers on 127.0.0.1 and the test double of KOVA MS: the
// files a message becomes, the replies, the log of its road, duplicates and record ids.
#include "KOVAserverTestSupport.h"

#include "COLerror.h"
#include "KOVAserverListenerPrivate.h"

#include <fstream>
#include <sys/stat.h>

namespace {

using KOVAserverThreads = KOVAserverFixture;

// Drives real listeners over loopback connections and compares what each message leaves behind:
// the reply's fields, the payload and descriptor files under sender/, the log entries and the
// record id counter. A test adds server records, calls startAll, then lets a peer send a message
// and wait for its reply. That reply is the synchronisation point, so files and counter can mostly
// be read straight afterwards without polling. Settings live in the shared configuration tree and
// are changed under KOVAconfigurationLock. Two tests skip the network and call the listener's
// inner steps directly, because they need a change between two of those steps.
TEST_F(KOVAserverThreads, ImmediateAckAndTheMessagesFiles) {
    addServer("S1");
    startAll();
    LLPtestPeer peer(port());
    ASSERT_TRUE(peer.Connected);

    // Payload bytes exactly as received: zero bytes, CR LF and a lone LF kept.
    const std::vector<std::string> payloads = {
        hl7Message("MSG1"),
        hl7Message("MSG2", std::string("NTE|1||zero\0byte\r", 18)),
        hl7Message("MSG3", "NTE|1||crlf\r\nNTE|2||lf\nend"),
    };
    // The second payload is built with an explicit length of 18, because a string made from the
    // pointer alone would end at the embedded zero byte. The 18 bytes are the 17 written
    // characters plus the literal's own terminating zero.
    for (size_t index = 0; index < payloads.size(); ++index) {
        peer.send(payloads[index]);
        const std::string reply = peer.receive();
        ASSERT_FALSE(reply.empty()) << index;
        EXPECT_EQ("AA", segmentField(reply, "MSA", 1)) << reply;
        EXPECT_EQ("MSG" + std::to_string(index + 1), segmentField(reply, "MSA", 2)) << reply;
        // The files are there before the reply leaves.
        const std::string name = "Local." + std::to_string(index + 1);
        EXPECT_EQ(payloads[index], Directory.read("sender/outgoing/" + name)) << index;
        // Payload and descriptor share one stem: the first message gives Local.1 for the payload
        // and Local.1.xml for its descriptor.
        KOVAmsTestDouble::Descriptor descriptor = KovaMs->readDescriptor(name + ".xml");
        EXPECT_EQ(std::to_string(index + 1), descriptor.member("recordId"));
        // This server replies at once and waits for no result, so the descriptor names no
        // acknowledgement file. The waiting servers fill this field.
        EXPECT_EQ("", descriptor.member("acknowledgementFile"));
    }
    // The counter holds the next free id, not the last one used: three messages take 1 to 3 and
    // leave it at 4.
    EXPECT_EQ(payloads.size() + 1, recordId());
}

// One row of settings. The same values are first put into the server and then expected in the
// descriptor, so a new column needs both a setter call and a comparison in the test below.
struct DescriptorCase {
    bool Encryption;
    bool Signature;
    const char* LdapAddress;
    const char* LdapBaseDN;
    const char* LdapDN;
    const char* CertificateURL;
};

// The server is started once and its settings change between messages, so each row also shows that
// a running server picks up new settings without a restart.
TEST_F(KOVAserverThreads, DescriptorFieldsFollowTheServer) {
    const DescriptorCase cases[] = {
        {false, false, "", "", "", ""},
        {true, false, "ldap://keys.example:389", "o=Site,c=DE", "cn=Receiver", ""},
        {false, true, "", "", "", "https://certs.example/receiver.cer"},
        {true, true, "a&b<c", "dn", "cn=\"x\"", "url"},
    };
    Server& server = addServer("S1");
    startAll();
    for (size_t index = 0; index < std::size(cases); ++index) {
        const DescriptorCase& row = cases[index];
        {
            // The lock covers the setters only and is released before the peer connects. The test
            // therefore never holds the configuration while it waits for a reply.
            COLlocker lock(KOVAconfigurationLock());
            server.setEncryption(row.Encryption);
            server.setSignature(row.Signature);
            server.setPublicKeyLdapAddress(row.LdapAddress);
            server.setPublicKeyLdapBaseDN(row.LdapBaseDN);
            server.setPublicKeyLdapDN(row.LdapDN);
            server.setCertificateURL(row.CertificateURL);
        }
        LLPtestPeer peer(port());
        peer.send(hl7Message("M"));
        ASSERT_EQ("AA", segmentField(peer.receive(), "MSA", 1));
        // Row 0 is the first message and so has record id 1 and the stem Local.1; row 3 ends at
        // Local.4.
        const std::string stem = "Local." + std::to_string(index + 1);
        KOVAmsTestDouble::Descriptor sent = KovaMs->readDescriptor(stem + ".xml");
        EXPECT_EQ(std::to_string(index + 1), sent.member("recordId"));
        EXPECT_EQ(Directory / ("sender/outgoing/" + stem), sent.member("payloadFile"));
        EXPECT_EQ(stem, sent.member("destinationFilename"));
        EXPECT_EQ("Local", sent.member("routeInfo"));
        EXPECT_EQ("FileTransfer", sent.member("service"));
        EXPECT_EQ("test", sent.member("action"));
        // The descriptor carries the two switches as the words yes and no, not as numbers or true
        // and false.
        EXPECT_EQ(row.Encryption ? "yes" : "no", sent.member("encryption"));
        EXPECT_EQ(row.Signature ? "yes" : "no", sent.member("signature"));
        // The last row has an ampersand, an angle bracket and double quotes in these values. They
        // must come back from the XML exactly as they were set, so a writer that put them in
        // unescaped would fail here.
        EXPECT_EQ(row.LdapAddress, sent.member("publicKeyLdapAddress"));
        EXPECT_EQ(row.LdapBaseDN, sent.member("publicKeyLdapBaseDN"));
        EXPECT_EQ(row.LdapDN, sent.member("publicKeyLdapDN"));
        EXPECT_EQ(row.CertificateURL, sent.member("certificateURL"));
        EXPECT_EQ("queued", sent.member("processingStatus"));
        EXPECT_EQ("1", sent.member("priority"));
        EXPECT_EQ("", sent.member("acknowledgementFile"));
        EXPECT_EQ("", sent.member("messageId"));
    }
}

TEST_F(KOVAserverThreads, TheRoadOfAMessageIsLogged) {
    addServer("S1");
    startAll();
    EXPECT_TRUE(Log.hasEntry("Server \"S1\" starting."));
    EXPECT_TRUE(Log.hasEntry("Server \"S1\": Listening on port " + std::to_string(port()) + "."));
    LLPtestPeer peer(port());
    // The lone LF after PID|1 and the CR LF after NTE|2 are both expected as a single line break
    // in the logged text, unlike the payload file, which keeps the bytes as received.
    const std::string message = hl7Message("MSG1", "PID|1\nNTE|2\r\n");
    peer.send(message);
    const std::string reply = peer.receive();
    ASSERT_FALSE(reply.empty());
    EXPECT_TRUE(Log.hasEntry("Server \"S1\": Received a message."));
    EXPECT_TRUE(
        Log.hasEntry("Message:\nMSH|^~\\&|SA|SF|RA|RF|20260101120000||ADT^A01|MSG1|P|2.4\nPID|1\nNTE|2\n"));
    // The slash operator binds tighter than plus, so the full path is joined first and then
    // appended to the text.
    EXPECT_TRUE(Log.hasEntry("Server \"S1\": Created the file descriptor: " +
                             Directory / "sender/filedescriptors/Local.1.xml"));
    EXPECT_TRUE(Log.hasEntry("Server \"S1\": Sent the message to KOVA MS."));
    EXPECT_TRUE(Log.hasEntry("Server \"S1\": Sent an acknowledgement."));
    // The reply separates its segments with CR, while the entry is compared with LF line breaks,
    // so the expected text is converted first.
    std::string replyLines;
    for (char c : reply) {
        replyLines += c == '\r' ? '\n' : c;
    }
    EXPECT_TRUE(Log.hasEntry("Message:\n" + replyLines));
    EXPECT_TRUE(KOVAserverTestLog::errors().empty());

    // Contents are level 3, progress level 2.
    KOVAlog::instance().setLevel(2);
    // The same message may be sent again because this server does not discard duplicates;
    // otherwise no second reply would come.
    peer.send(message);
    ASSERT_FALSE(peer.receive().empty());
    // The counts are totals for both exchanges. One entry from each makes 2, which shows that
    // progress is still logged after the level was lowered.
    EXPECT_EQ(2, Log.countEntries("Server \"S1\": Received a message."));
    EXPECT_EQ(2, Log.countEntries("Server \"S1\": Sent an acknowledgement."));
    const std::string text = Log.text();
    size_t contents = 0;
    // Searches the raw log, where lines end in CR LF. The closing bracket before the line break
    // ties each match to the end of an entry's heading, so the word Message elsewhere in the log
    // is not counted.
    for (size_t at = text.find("]\r\nMessage:\r\n"); at != std::string::npos;
         at = text.find("]\r\nMessage:\r\n", at + 1)) {
        ++contents;
    }
    EXPECT_EQ(2u, contents); // the first message and its reply only

    // Bytes outside a frame are the framing layer's note.
    peer.send("stray", true);
    // The stray bytes bring no reply that would tell the test when the entry has been written, so
    // the log is polled.
    EXPECT_TRUE(eventually(
        [&] { return Log.text().find("]\r\nServer Connection:\r\nThe following") != std::string::npos; }));
}

TEST_F(KOVAserverThreads, DuplicatesDiscardedUntilTheNextConnection) {
    Server& server = addServer("S1");
    {
        COLlocker lock(KOVAconfigurationLock());
        server.setDiscardDuplicateMessages(true);
    }
    startAll();
    const std::string message = hl7Message("DUP");
    {
        LLPtestPeer peer(port());
        peer.send(message);
        EXPECT_EQ("AA", segmentField(peer.receive(), "MSA", 1));
        peer.send(message);
        // An empty string means that no reply arrived during the wait. A discarded message is not
        // acknowledged at all, not even with an error.
        EXPECT_EQ("", peer.receive(500));
        EXPECT_TRUE(Log.hasEntry("Server \"S1\": The message is a duplicate, it will be discarded."));
        // Another message in between makes it new again.
        peer.send(hl7Message("OTHER"));
        EXPECT_EQ("OTHER", segmentField(peer.receive(), "MSA", 2));
        peer.send(message);
        EXPECT_EQ("DUP", segmentField(peer.receive(), "MSA", 2));
    }
    // The last message on the closed connection was this same one, so a reply here can only mean
    // that the comparison does not reach back across connections.
    LLPtestPeer again(port());
    again.send(message);
    EXPECT_EQ("DUP", segmentField(again.receive(), "MSA", 2));
    // Five sends of the repeated message and one of the other would be misleading to count by
    // hand: DUP is accepted first, after OTHER and on the new connection, which with OTHER makes
    // 4. The discarded copy takes no id, so the counter goes from 1 to 5.
    EXPECT_EQ(5u, recordId());
    EXPECT_EQ(4u, KovaMs->descriptors().size());
}

TEST_F(KOVAserverThreads, DuplicatesKeptWhenNotDiscarded) {
    addServer("S1");
    startAll();
    LLPtestPeer peer(port());
    const std::string message = hl7Message("SAME");
    for (int index = 0; index < 3; ++index) {
        peer.send(message);
        EXPECT_EQ("AA", segmentField(peer.receive(), "MSA", 1));
    }
    // The whole list is compared, so a missing descriptor and a surplus one both fail.
    EXPECT_EQ((std::vector<std::string>{"Local.1.xml", "Local.2.xml", "Local.3.xml"}), KovaMs->descriptors());
    for (int index = 1; index <= 3; ++index) {
        EXPECT_EQ(message, Directory.read("sender/outgoing/Local." + std::to_string(index)));
    }
}

TEST_F(KOVAserverThreads, TwoServersShareTheRecordIdCounter) {
    addServer("S1");
    addServer("S2");
    startAll();
    LLPtestPeer first(port(0));
    LLPtestPeer second(port(1));
    // Each reply is awaited before the other peer sends, which fixes the order in which ids are
    // taken: A gets 1 and 3, B gets 2 and 4. Without the waits the two servers could take them in
    // either order.
    for (int round = 0; round < 2; ++round) {
        first.send(hl7Message("A"));
        ASSERT_FALSE(first.receive().empty());
        second.send(hl7Message("B"));
        ASSERT_FALSE(second.receive().empty());
    }
    EXPECT_EQ(hl7Message("A"), Directory.read("sender/outgoing/Local.1"));
    EXPECT_EQ(hl7Message("B"), Directory.read("sender/outgoing/Local.2"));
    EXPECT_EQ(hl7Message("A"), Directory.read("sender/outgoing/Local.3"));
    EXPECT_EQ(hl7Message("B"), Directory.read("sender/outgoing/Local.4"));
    EXPECT_EQ(5u, recordId());
}

TEST_F(KOVAserverThreads, NoSenderRouteIsANack) {
    // Route names are compared exactly: a difference in case finds no route.
    for (const char* route : {"Elsewhere", "local"}) {
        SCOPED_TRACE(route);
        // The manager is dropped while the server records still exist, since its listeners refer
        // to them. Only then is the list emptied for the next route.
        Manager.reset();
        {
            COLlocker lock(KOVAconfigurationLock());
            while (Tree->Record.serverList().countOfServer() > 0) {
                Tree->Record.serverList().removeServer(0);
            }
            // Both passes start from the same counter, so the expected value after the refused
            // message is 8 each time.
            Tree->Record.serverList().setRecordId(7);
        }
        Server& server = addServer(std::string("S-") + route);
        {
            COLlocker lock(KOVAconfigurationLock());
            server.setRoute(route);
        }
        // Clears the errors collected so far, so that the exact comparison below sees this pass
        // only.
        KOVAserverTestLog::errors(true);
        startAll();
        LLPtestPeer peer(port());
        peer.send(hl7Message("NR"));
        const std::string reply = peer.receive();
        EXPECT_EQ("AE", segmentField(reply, "MSA", 1)) << reply;
        EXPECT_EQ("NACK", segmentField(reply, "MSH", 8)) << reply;
        EXPECT_EQ("NR", segmentField(reply, "MSA", 2)) << reply;
        const std::string prefix = std::string("Server \"S-") + route + "\"";
        // Comparing the complete list shows that one refused message produces exactly one error
        // entry, with the route named as it was configured.
        EXPECT_EQ((std::vector<std::string>{prefix + ": Error while processing an incoming message:\n" +
                                            prefix + ": Could not find it's sender route: " + route +
                                            "\nSending a negative acknowledgement."}),
                  KOVAserverTestLog::errors());
        EXPECT_TRUE(Log.hasEntry(prefix + ": Sent this negative acknowledgement:"));
        // The id is used up even though the message is refused: the counter moves from 7 to 8 and
        // no descriptor is written.
        EXPECT_EQ(8u, recordId());
        EXPECT_TRUE(KovaMs->descriptors().empty());
    }
}

TEST_F(KOVAserverThreads, ASenderRouteRenamedAfterTheSettingsWereCopiedIsStillFound) {
    Server& server = addServer("S1");
    startAll();
    // The copy is taken before the rename and still holds the old route, like that of a message
    // already on its way when the configuration changes.
    KOVAinboundMessage settings = Manager->listener(0).inner().settings();
    {
        // As the sender route form renames a route: the route and its servers under one lock.
        COLlocker lock(KOVAconfigurationLock());
        server.setRoute("Renamed");
        Tree->Record.kovaMs().sender().senderRoute(0).setCpaName("Renamed");
    }
    // takeRecordId works on the caller's copy and must bring Route and CpaName up to date from the
    // configuration. Looking up the old name would find no sender route and throw.
    ASSERT_NO_THROW(Manager->listener(0).inner().takeRecordId(settings));
    EXPECT_EQ("Renamed", str(settings.Route));
    EXPECT_EQ("Renamed", str(settings.CpaName));
}

TEST_F(KOVAserverThreads, AnUnwritableOutgoingDirectoryIsANack) {
    // A file where the directory should be fails even for root.
    Directory.write("blocked", "a file");
    {
        COLlocker lock(KOVAconfigurationLock());
        Tree->Record.kovaMs().sender().setOutgoingDirectory("blocked\\outgoing\\");
    }
    addServer("S1");
    startAll();
    LLPtestPeer peer(port());
    peer.send(hl7Message("W"));
    EXPECT_EQ("AE", segmentField(peer.receive(), "MSA", 1));
    const std::vector<std::string> errors = KOVAserverTestLog::errors();
    ASSERT_EQ(1u, errors.size());
    // Only the start of the entry is fixed here; the reason that follows is left open.
    EXPECT_EQ(0u, errors[0].find("Server \"S1\": Error while processing an incoming message:\n"))
        << errors[0];
    // Without a stored payload there must be no descriptor either, or KOVA MS would be told to
    // send a file that does not exist.
    EXPECT_TRUE(KovaMs->descriptors().empty());
}

TEST_F(KOVAserverThreads, RecordIdsSkipFilesStillAbout) {
    // After a crash the stored counter lags: files of ids 1 to 4 are still there.
    for (const char* directory : {"sender", "sender/outgoing", "sender/filedescriptors", "sender/processed",
                                  "sender/filesend_acks"}) {
        Directory.makeDir(directory);
    }
    // Each of the four ids is blocked in a different directory, so every directory has to be
    // looked at. If filesend_acks were left out, for example, the new message would get id 4
    // instead of 5.
    Directory.write("sender/outgoing/Local.1", "old payload");
    Directory.write("sender/filedescriptors/Local.2.xml", "<fileDescriptor></fileDescriptor>");
    Directory.write("sender/processed/Local.3.xml", "<fileDescriptor></fileDescriptor>");
    Directory.write("sender/filesend_acks/Local.4.txt", "<acknowledgement/>");
    // Another route's files do not matter.
    Directory.write("sender/outgoing/Other.5", "other");
    addServer("S1");
    startAll();
    LLPtestPeer peer(port());
    peer.send(hl7Message("NEW"));
    EXPECT_EQ("AA", segmentField(peer.receive(), "MSA", 1));
    EXPECT_EQ("old payload", Directory.read("sender/outgoing/Local.1"));
    EXPECT_EQ(hl7Message("NEW"), Directory.read("sender/outgoing/Local.5"));
    // Ids 1 to 4 are passed over and 5 is used, so the stored counter jumps straight to 6.
    EXPECT_EQ(6u, recordId());
}

TEST_F(KOVAserverThreads, AnExistingFileIsNeverOverwritten) {
    // A payload that appears between the test for it and the write: the message is refused.
    addServer("S1");
    startAll();
    KOVAinboundMessage settings = Manager->listener(0).inner().settings();
    // The id has to be taken before the file is planted. In the other order takeRecordId would see
    // the file, move on to the next id, and the write would meet no conflict.
    Manager->listener(0).inner().takeRecordId(settings);
    Directory.makeDir("sender");
    Directory.makeDir("sender/filedescriptors");
    Directory.write("sender/filedescriptors/" + str(settings.stem()) + ".xml", "taken");
    EXPECT_THROW(Manager->listener(0).inner().writeMessageFiles("MSH|", settings), COLerror);
    EXPECT_EQ("taken", Directory.read("sender/filedescriptors/" + str(settings.stem()) + ".xml"));
    // The payload of a message whose descriptor failed is not left behind.
    EXPECT_EQ("", Directory.read("sender/outgoing/" + str(settings.stem())));
    // An empty result from the read above would also fit a file of zero length, so stat checks
    // that nothing is there under that name.
    struct stat status;
    EXPECT_NE(0, ::stat((Directory / ("sender/outgoing/" + str(settings.stem()))).c_str(), &status));
}

} // namespace
