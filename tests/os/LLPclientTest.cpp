// Tests of the LLP client against scripted loopback peers: connecting, the send-and-acknowledge
// exchange, its resends and time-outs, the loss of the connection and late answers.
#include "LLPtestClient.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// A send returns only with its outcome, so a peer that has to answer during it runs on a second
// thread. That thread is joined before the results it shares with the test are checked.
class LLPclientThreads : public LLPclientFixture {};

TEST_F(LLPclientThreads, AnAnswerIsHandedOverAndChecked) {
    start(10000, 0);
    std::thread peer([&] {
        const std::string message = readFrame(Peer);
        writePlain(Peer, llpFrame("ACK:" + message));
    });
    const Outcome outcome = send(*Client, "MSH|1");
    // Joined before Peer is used again, because two readers on one descriptor could each take part
    // of the next frame.
    peer.join();
    EXPECT_FALSE(outcome.failed) << outcome.text;
    EXPECT_EQ("ACK:MSH|1", outcome.acknowledgement);
    EXPECT_EQ((Strings{"MSH|1=ACK:MSH|1"}), Client->acknowledged());
    EXPECT_EQ("Connected", Client->stateName());
    EXPECT_TRUE(Client->isConnected());

    // The same host and port again changes nothing; the connection stays.
    EXPECT_FALSE(connect(*Client, "127.0.0.1", Server.Port).failed);
    // The answer travels over the Peer descriptor that was there before the second connect, and
    // nothing is accepted in between, which shows that the old connection is still the one in use.
    std::thread again([&] { writePlain(Peer, llpFrame("ACK2:" + readFrame(Peer))); });
    EXPECT_EQ("ACK2:MSH|2", send(*Client, "MSH|2").acknowledgement);
    again.join();
}

TEST_F(LLPclientThreads, SendingWhileDisconnectedFailsWithCode0) {
    TestClient client;
    EXPECT_EQ("Disconnected", client.stateName());
    const Outcome outcome = send(client, "MSH|1");
    EXPECT_TRUE(outcome.failed);
    // Code 0 is an error code here, so the code alone does not tell success from failure; failed
    // has to be looked at as well.
    EXPECT_EQ(0u, outcome.code);
    EXPECT_EQ("Cannot send message because client is not connected.", outcome.text);
}

TEST_F(LLPclientThreads, ARefusedConnectFailsWithCode1AndTheSocketsText) {
    uint16_t port;
    {
        // The listener lives just long enough to be given a port. Once it is gone nothing listens
        // there, and the connect is refused at once instead of timing out.
        PlainListener closed;
        port = closed.Port;
    }
    TestClient client;
    const Outcome outcome = connect(client, "127.0.0.1", port);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(1u, outcome.code);
    // The client's own line comes first and the socket's text follows, with a CR LF inside and a
    // plain line feed at the end; the comparison covers these line ends too.
    EXPECT_EQ(
        "An error occurred while attempting to connect:\nFailed connect operation. No connection could be "
        "made because the target machine actively refused it.\r\nSocket: Client connection to 127.0.0.1 on "
        "port " +
            std::to_string(port) + "\n",
        outcome.text);
    EXPECT_EQ("Disconnected", client.stateName());

    // Usable again.
    PlainListener open;
    EXPECT_FALSE(connect(client, "127.0.0.1", open.Port).failed);
    // The connect above succeeds before this accept, because the system completes the handshake
    // for a listening socket on its own.
    const int peer = open.accept();
    EXPECT_EQ("Connected", client.stateName());
    ::close(peer);
}

TEST_F(LLPclientThreads, AConnectThatIsNotAnsweredTimesOutWithCode2) {
    // A listener whose queue is full: further connection attempts get no answer.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    // On Linux a backlog of 0 still leaves room for a finished connection, so the queue has to be
    // filled by the sockets below before a connect goes unanswered.
    ASSERT_EQ(0, ::listen(listener, 0));
    socklen_t length = sizeof address;
    // The bind left the port at 0, so the system chose one; it is read back into address, which
    // the fillers and the client then use.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, since a filler that finds the queue full would otherwise hold the test in
        // its connect. The fillers stay open until the client has timed out, which keeps the queue
        // full.
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    TestClient client;
    client.setConnectTimeout(300);
    const Outcome outcome = connect(client, "127.0.0.1", ntohs(address.sin_port));
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(2u, outcome.code);
    EXPECT_EQ("Timed out attempting to connect.", outcome.text);
    EXPECT_EQ("Disconnected", client.stateName());
    for (int filler : fillers) {
        ::close(filler);
    }
    ::close(listener);
}

TEST_F(LLPclientThreads, NoAnswerResendsUpToTheRetriesThenFailsWithCode4) {
    // Two retries mean three copies in all: the first one and the resends numbered 1 and 2.
    start(300, 2);
    const Outcome outcome = send(*Client, "MSH|1");
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(4u, outcome.code);
    EXPECT_EQ("Reached the maximum number of retries for sending the message.", outcome.text);
    EXPECT_EQ((std::vector<unsigned>{1, 2}), Client->retries());
    // Running out of time leaves the connection up, unlike a lost connection (code 3) or a stalled
    // send (code 6), after which the state is Disconnected.
    EXPECT_EQ("Connected", Client->stateName());
    // The copies are read only now, after the send has failed; until then they wait in the peer's
    // socket.
    for (int copy = 0; copy < 3; ++copy) {
        EXPECT_EQ("MSH|1", readFrame(Peer));
    }
    EXPECT_TRUE(Client->acknowledged().empty());
}

TEST_F(LLPclientThreads, NoAnswerWithoutRetriesFailsAtTheFirstTimeOut) {
    start(300, 0);
    const Outcome outcome = send(*Client, "MSH|1");
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(4u, outcome.code);
    // The code is the same 4 as after used-up retries; the text is what differs.
    EXPECT_EQ("Timed out trying to send the message.", outcome.text);
    EXPECT_TRUE(Client->retries().empty());
    EXPECT_EQ("Connected", Client->stateName());
    EXPECT_EQ("MSH|1", readFrame(Peer));
}

TEST_F(LLPclientThreads, AnAnswerToAResendCountsForTheSameMessage) {
    start(1000, 5);
    std::thread peer([&] {
        // The first copy is read and left unanswered, so that the second read gets the resend.
        readFrame(Peer);
        readFrame(Peer);
        writePlain(Peer, llpFrame("ACK"));
    });
    const Outcome outcome = send(*Client, "MSH|1");
    peer.join();
    EXPECT_FALSE(outcome.failed) << outcome.text;
    EXPECT_EQ("ACK", outcome.acknowledgement);
    // At least one resend is asked for rather than exactly one: on a slow machine more of the five
    // may go out before the answer arrives.
    ASSERT_FALSE(Client->retries().empty());
    EXPECT_EQ(1u, Client->retries()[0]);
}

TEST_F(LLPclientThreads, APeerThatClosesEndsTheWaitWithCode3) {
    // The long time-out makes sure that the closed connection ends the wait, and not a resend or
    // the time-out itself.
    start(60000, 3);
    std::thread peer([&] {
        readFrame(Peer);
        ::close(Peer);
        // The old number may be given to another socket at any time, so it must not be read or
        // closed again.
        Peer = -1;
    });
    const Outcome outcome = send(*Client, "MSH|1");
    peer.join();
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(3u, outcome.code);
    EXPECT_EQ("The connection was lost.", outcome.text);
    // The state name can change before the socket has gone, which is why isConnected is waited for
    // separately before the next connect.
    EXPECT_EQ("Disconnected", Client->stateName());
    EXPECT_TRUE(Client->retries().empty());

    // Connects again once the old connection has gone.
    ASSERT_TRUE(eventually([&] { return !Client->isConnected(); }));
    EXPECT_FALSE(connect(*Client, "127.0.0.1", Server.Port).failed);
    Peer = Server.accept();
    EXPECT_GE(Peer, 0);
}

/// Reads one frame of any size in large reads and returns its message; "<none>" when none came
/// whole within 60 s of silence (the sender's own bound on a stall: a loaded machine can leave
/// its network thread without a turn for seconds).
std::string readLargeFrame(int descriptor) {
    std::string bytes;
    std::vector<char> buffer(1 << 20);
    // Stops when the bytes read so far end in the trailer, so it suits a single frame with nothing
    // sent behind it. The size check comes first because size() - 2 would wrap around with fewer
    // than two bytes.
    while (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\x1c\x0d") != 0) {
        pollfd wait{descriptor, POLLIN, 0};
        // The wait starts anew for each read, so a slow transfer that keeps moving has no limit on
        // its total time.
        if (poll(&wait, 1, 60000) != 1) {
            return "<none>";
        }
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        // 0 is the end of the stream and -1 an error; in both cases the rest of the frame cannot
        // be had.
        if (got <= 0) {
            return "<none>";
        }
        bytes.append(buffer.data(), got);
    }
    // Takes off one header byte and two trailer bytes: a frame of 8 bytes gives the 5 bytes from
    // index 1.
    return bytes[0] == '\x0b' ? bytes.substr(1, bytes.size() - 3) : "<bad frame>";
}

TEST_F(LLPclientThreads, AFrameLargerThanTheQueueCapGoesOutInPieces) {
    // A loaded machine can leave the peer's reader without a turn for seconds.
    start(60000, 0);
    const std::string message = "MSH|BIG|" + std::string(80u << 20, 'x');
    std::string received;
    // The peer has to read while the send runs: 80 MiB do not fit into the socket buffers, so the
    // send could not finish first.
    std::thread peer([&] {
        received = readLargeFrame(Peer);
        writePlain(Peer, llpFrame("ACK"));
    });
    const Outcome outcome = send(*Client, message);
    peer.join();
    EXPECT_FALSE(outcome.failed) << outcome.text;
    EXPECT_EQ("ACK", outcome.acknowledgement);
    // Compared inside EXPECT_TRUE so that a mismatch prints the received size and not two texts of
    // 80 MiB.
    EXPECT_TRUE(received == message) << received.size();
    // The bound does not grow with the message, so the frame has to be queued piece by piece as
    // the socket takes it.
    EXPECT_LE(Client->peakQueuedOutput(), 2 * LLPclient::PieceSize);
    EXPECT_EQ("Connected", Client->stateName());
}

TEST_F(LLPclientThreads, APeerThatStopsTakingTheFrameEndsTheSendWithCode6) {
    // The peer reads nothing: once the socket buffers are full, nothing moves for the time-out.
    start(300, 3);
    const Outcome outcome = send(*Client, "MSH|1|" + std::string(40u << 20, 'x'));
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(6u, outcome.code);
    EXPECT_EQ("The peer stopped taking the message.", outcome.text);
    // Part of the frame is already out, and a resend on this connection would land in the middle
    // of it. So the connection is given up and none of the three retries is used.
    EXPECT_EQ("Disconnected", Client->stateName());
    EXPECT_TRUE(Client->retries().empty());
    EXPECT_LE(Client->peakQueuedOutput(), 2 * LLPclient::PieceSize);
}

TEST_F(LLPclientThreads, ALateAnswerIsNotTakenForTheNextMessage) {
    start(300, 0);
    // Giving up with code 4 keeps the connection open, and that is what lets an answer come in
    // late.
    EXPECT_EQ(4u, send(*Client, "MSH|1").code);
    EXPECT_EQ("MSH|1", readFrame(Peer));
    // The answer to the first message comes after the client gave up on it.
    ASSERT_TRUE(writePlain(Peer, llpFrame("ACK|1")));
    // The late answer has to be in before the next send starts. Otherwise it could arrive while
    // MSH|2 is waiting, which is a different case from the one tested here.
    ASSERT_TRUE(Client->waitForFrames(1));

    // The short time-out was needed for the first failure only; a longer one keeps a slow peer
    // thread from causing a second.
    Client->setAckTimeout(10000);
    std::thread peer([&] {
        const std::string message = readFrame(Peer);
        writePlain(Peer, llpFrame("ACK|" + message));
    });
    const Outcome outcome = send(*Client, "MSH|2");
    peer.join();
    EXPECT_FALSE(outcome.failed) << outcome.text;
    EXPECT_EQ("ACK|MSH|2", outcome.acknowledgement);
    EXPECT_EQ((Strings{"MSH|2=ACK|MSH|2"}), Client->acknowledged());
}

TEST_F(LLPclientThreads, ASecondSendWhileOneWaitsFailsWithCode5) {
    start(10000, 0);
    Outcome first;
    std::thread sender([&] { first = send(*Client, "MSH|1"); });
    ASSERT_EQ("MSH|1", readFrame(Peer));
    // That the peer has the frame does not yet prove that the client has entered its waiting
    // state, and the second send must meet exactly that state.
    ASSERT_TRUE(eventually([&] { return Client->stateName() == "Ack Message Pending"; }));
    const Outcome second = send(*Client, "MSH|2");
    EXPECT_EQ(5u, second.code);
    EXPECT_EQ("Failed sending a message while waiting for an acknowledgement.", second.text);
    // The refused send must not disturb the first one, which still gets this answer.
    ASSERT_TRUE(writePlain(Peer, llpFrame("ACK")));
    sender.join();
    EXPECT_FALSE(first.failed) << first.text;
    EXPECT_EQ("ACK", first.acknowledgement);
}

TEST_F(LLPclientThreads, ConnectingElsewhereClosesTheOldConnectionFirst) {
    start(10000, 0);
    PlainListener other;
    // The old connection ends gracefully: until its peer has closed too, the new connect is
    // refused by the socket's state.
    const Outcome early = connect(*Client, "127.0.0.1", other.Port);
    EXPECT_TRUE(early.failed);
    EXPECT_NE(std::string::npos, early.text.find(" cannot connect")) << early.text;
    // A failed move is not undone: the old connection has been given up and there is no new one,
    // so the caller has to connect again.
    EXPECT_EQ("Disconnected", Client->stateName());
    // The peer sees the end of the stream and then closes its own side; only after that does the
    // client's socket become free for the connect below.
    EXPECT_TRUE(seesEnd(Peer));
    ::close(Peer);
    Peer = -1;
    ASSERT_TRUE(eventually([&] { return !Client->isConnected(); }));

    EXPECT_FALSE(connect(*Client, "127.0.0.1", other.Port).failed);
    const int otherPeer = other.accept();
    ASSERT_GE(otherPeer, 0);
    EXPECT_EQ("Connected", Client->stateName());
    ::close(otherPeer);
}

} // namespace
