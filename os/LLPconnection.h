// LLPconnection.h - a TCP connection that carries HL7 messages framed by the Lower Layer Protocol.
//
// Each message travels as 0x0B, the message bytes unchanged, 0x1C 0x0D. writeMessage frames and
// queues one message; the framing reader (onReadable) cuts the incoming stream into messages, which
// arrive through onMessage, however the reads split them. Bytes outside a frame, a frame past the
// size limit, a frame cut off by the end of its connection and errors while reading are reported
// through onIgnoredData and dropped; the connection stays open.
//
//   class Server : public LLPconnection {
//       void onMessage(const COLbinaryBuffer& message) override { ...; writeMessage(ack, size); }
//       void onIgnoredData(const char* text) override { log(text); }
//   };
#pragma once

#include "LLPframeReader.h"
#include "NETconnection.h"

#include <cstdint>
#include <memory>

class COLbinaryBuffer;

class LLPconnection : public NETconnection {
public:
    /// The largest message collected unless told otherwise: 16 MiB.
    static constexpr uint32_t DefaultMaxFrameSize = 16u << 20;
    /// The size of the reader's message buffer: a buffer grown past LargeMessageSize for one
    /// message goes back to it once that message has been delivered or dropped.
    static constexpr uint32_t StandardMessageSize = LLPframeReader::StandardMessageSize;
    static constexpr uint32_t LargeMessageSize = LLPframeReader::LargeMessageSize;
    /// How many bytes of ignored data a report shows at most.
    static constexpr uint32_t MaxReportedBytes = LLPframeReader::MaxReportedBytes;
    /// The most bytes one read of the framing reader takes.
    static constexpr uint32_t ReadSize = 1023;

    /// An outgoing connection, not connected.
    LLPconnection();
    /// A connection accepted by the owner; registered and connected at once.
    LLPconnection(NETlistener* owner, uint32_t handle);
    /// Closes the connection at once and waits until no handler uses it; a derived class whose
    /// handlers use its own members closes it first in its own destructor.
    ~LLPconnection() override;

    /// Queues one frame (0x0B, the size bytes of data, 0x1C 0x0D) with one write, so it is sent
    /// whole; any thread, also from onMessage. An empty message is the three bytes 0x0B 0x1C 0x0D.
    /// Failed precondition when size + 3 does not fit 32 bits or data is null with size > 0.
    void writeMessage(const void* data, uint32_t size);

    /// The largest message the reader collects (DefaultMaxFrameSize at first). A frame that grows
    /// past it is dropped and reported; collection starts again at the next 0x0B.
    uint32_t maxFrameSize() const;
    void setMaxFrameSize(uint32_t bytes);
    /// The bytes the reader's message buffer holds room for: StandardMessageSize, more while a
    /// large message is collected or delivered.
    uint32_t messageCapacity();

    /// The framing reader: reads at most 1,023 bytes and passes on what they complete. Network
    /// thread, lock held. Never throws: errors are reported through onIgnoredData and drop the
    /// message in progress.
    void onReadable() override;

    /// Called once per complete frame with the bytes between 0x0B and 0x1C 0x0D, lock held, on the
    /// thread that runs the framing reader: the network thread, or one that reads for itself
    /// (takeBytes). The buffer is only valid during the call.
    virtual void onMessage(const COLbinaryBuffer& message) = 0;
    /// Called with a report of data that was dropped: bytes outside a frame ("The following
    /// incoming data will be ignored because it was not preceded by the LLP Header character
    /// 0x0B:", a newline and the bytes, control bytes escaped and at most MaxReportedBytes of
    /// them shown), a frame past the size limit or cut off by a closed connection, or an error
    /// while reading ("Exception while processing LLP message: " and the error's description).
    /// Lock held, on the thread that runs the framing reader, except for a cut-off frame, which is
    /// reported on the thread that closed the connection.
    virtual void onIgnoredData(const char* text) = 0;

    /// Drops a frame in progress (and reports it) before the connection closes, so that no byte of
    /// this connection is glued to the next one's.
    void onSocketClosed() override;
    /// Starts the reader afresh for a new connection.
    void createSocket() override;
    void attachSocket(uint32_t handle) override;

protected:
    /// Passes the bytes of one read through the framing reader, as onReadable does with its own
    /// read: onMessage and onIgnoredData run on the calling thread. Errors are reported through
    /// onIgnoredData and drop the message in progress. Lock held.
    void takeBytes(const unsigned char* bytes, uint32_t count);

private:
    /// Reports an error met while reading and drops the message in progress; never throws.
    /// Called in a catch block.
    void reportReadFailure();

    struct Member;
    std::unique_ptr<Member> pMember;
};
