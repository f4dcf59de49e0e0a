// Exchanges messages with the independent python3-hl7 LLP peer, in both directions, to show that
// our framing and client speak the same protocol as someone else's.
#include "LLPclient.h"

#include "COLbinaryBuffer.h"
#include "NETfunctions.h"
#include "NETlistener.h"
#include "NETtestConnection.h"
#include "TestPythonPeer.h"

#include <gtest/gtest.h>

namespace {

// The control id MSG00001 is what both directions look for in MSA-2 of the answer. The Python
// script further down spells out the same two segments itself, without the last carriage return.
const char* const Message = "MSH|^~\\&|KOVA|SITE|PEER|SITE|20260101120000||ADT^A01|MSG00001|P|2.3\r"
                            "PID|1||12345||DOE^JOHN\r";

class Client : public LLPclient {
public:
    // Disconnects and waits here, while the object is still a whole Client: once this destructor
    // has ended, a callback from a network thread would no longer find the overrides of this
    // class.
    ~Client() override {
        NETconnection::disconnect();
        waitUntilUnused();
    }
    // Left empty because sendMessage hands the acknowledgement back through its second argument.
    void onAcknowledgement(const COLstring&, const COLstring&) override {}
};

TEST(LLPpythonPeerThreads, OurClientIsAnsweredByThePythonServer) {
    PythonPeer peer({KOVA_MLLP_RECEIVER, "AA"});
    ASSERT_GT(peer.Pid, 0);
    // The first line the server prints is the port it listens on, so reading it also holds the
    // test back until the server has got that far.
    const std::string port = peer.line();
    ASSERT_FALSE(port.empty());

    Client client;
    client.setConnectTimeout(10000);
    client.setAckTimeout(10000);
    client.connect("127.0.0.1", static_cast<uint16_t>(std::stoi(port)));
    // Three messages over one connection show that the peer's framing still lines up after an
    // answer.
    for (int i = 0; i < 3; ++i) {
        COLstring acknowledgement;
        client.sendMessage(Message, acknowledgement);
        const std::string text = acknowledgement.c_str();
        EXPECT_EQ(0u, text.find("MSH|")) << text;
        EXPECT_NE(std::string::npos, text.find("\rMSA|AA|MSG00001")) << text;
    }
    client.disconnect();
}

/// An accepted connection that answers every message with an acknowledgement.
class Answering : public LLPconnection {
public:
    Answering(NETlistener* owner, uint32_t handle) : LLPconnection(owner, handle) {}
    void onMessage(const COLbinaryBuffer& message) override {
        std::string text(reinterpret_cast<const char*>(message.start()), message.size());
        // The message control id is the tenth field of the MSH segment.
        std::string id = text.substr(0, text.find('\r'));
        // MSH-1 is the separator itself, so MSH-10 is the tenth piece between bars and nine pieces
        // have to go. For the message above, nine rounds leave "MSG00001|P|2.3", and the cut after
        // the loop leaves "MSG00001". With fewer bars the loop stops early and the last piece is
        // taken.
        for (int field = 0; field < 9 && id.find('|') != std::string::npos; ++field) {
            id.erase(0, id.find('|') + 1);
        }
        id = id.substr(0, id.find('|'));
        const std::string ack =
            "MSH|^~\\&|PEER|SITE|KOVA|SITE|20260101120001||ACK|A1|P|2.3\rMSA|AA|" + id + "\r";
        // Only the bare message is passed; the start and end bytes that the Python client prints
        // are added by writeMessage.
        writeMessage(ack.data(), static_cast<uint32_t>(ack.size()));
    }
    void onIgnoredData(const char*) override {}
    void onError(const NETexception&) override {}
};

class AnsweringListener : public NETlistener {
public:
    // Stops listening first so that no further connection is accepted, then ends the accepted
    // ones, and waits last, before the listener they point to is gone.
    ~AnsweringListener() override {
        close();
        disconnectConnections();
        waitUntilUnused();
    }
    NETconnection* createConnection(uint32_t handle) override { return new Answering(this, handle); }
    void onError(const NETexception&) override {}
};

TEST(LLPpythonPeerThreads, ThePythonClientIsAnsweredByOurConnection) {
    AnsweringListener listener;
    // Port 0 lets the system choose a free one; the wait below lasts until that number is known.
    listener.listen(0, NEThostToAddress("127.0.0.1"));
    ASSERT_TRUE(eventually([&] { return listener.port() != 0; }));

    // The script is unescaped twice, by C++ and then by Python: the four backslashes before &
    // arrive as one. With -c, the argument after the script is sys.argv[1], here the port.
    PythonPeer peer(
        {"-c",
         "import sys, hl7\n"
         "from hl7.client import MLLPClient\n"
         "message = "
         "'MSH|^~\\\\&|KOVA|SITE|PEER|SITE|20260101120000||ADT^A01|MSG00001|P|2.3\\rPID|1||12345||DOE^JOHN'\n"
         "with MLLPClient('127.0.0.1', int(sys.argv[1])) as client:\n"
         "    reply = client.send_message(message)\n"
         "    print(repr(reply), flush=True)\n",
         std::to_string(listener.port())});
    ASSERT_GT(peer.Pid, 0);
    const std::string reply = peer.line();
    // The script prints repr of the reply, so control bytes appear as escapes on a single line,
    // and the comparison covers the frame bytes as well as the message.
    EXPECT_EQ(
        "b'\\x0bMSH|^~\\\\&|PEER|SITE|KOVA|SITE|20260101120001||ACK|A1|P|2.3\\rMSA|AA|MSG00001\\r\\x1c\\r'",
        reply);
}

} // namespace
