// LLPconnection.cpp - a TCP connection that carries HL7 messages framed by the Lower Layer Protocol.
#include "LLPconnection.h"

#include "COLbinaryBuffer.h"
#include "COLcriticalSection.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "COLstring.h"
#include "NETsocketState.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned char Header = 0x0B;
const unsigned char TrailerFirst = 0x1C;
const unsigned char TrailerLast = 0x0D;

} // namespace

struct LLPconnection::Member : LLPframeReader::Handler {
    explicit Member(LLPconnection& owner) : Owner(owner) {}
    void onFrame(const COLbinaryBuffer& message) override { Owner.onMessage(message); }
    void onIgnored(const char* text) override { Owner.onIgnoredData(text); }

    LLPconnection& Owner;
    unsigned char ReadArea[ReadSize];
    LLPframeReader Reader{DefaultMaxFrameSize};
    /// Set by the destructor: the derived part is gone, so nothing may be reported.
    bool Destroying = false;
};

LLPconnection::LLPconnection() : pMember(new Member(*this)) {}

LLPconnection::LLPconnection(NETlistener* owner, uint32_t handle)
    : NETconnection(owner, handle), pMember(new Member(*this)) {}

LLPconnection::~LLPconnection() {
    // Closed through the state, as the base does: an accepted connection that deleted itself is
    // closed already and must take no further usage reference.
    try {
        COLlocker locker(lock());
        pMember->Destroying = true;
        NETsocket::state().disconnect(*this);
    } catch (...) {
        // The handle is out of the network thread's table whatever closing it did.
    }
    waitUntilUnused();
}

void LLPconnection::writeMessage(const void* data, uint32_t size) {
    COL_PRECONDITION(size <= 0xFFFFFFFFu - 3);
    COL_PRECONDITION(data != 0 || size == 0);
    // Small frames are built on the stack: this runs once per message sent.
    unsigned char local[4096];
    std::vector<unsigned char> large;
    unsigned char* frame = local;
    if (size + 3 > sizeof local) {
        large.resize(size + 3);
        frame = large.data();
    }
    frame[0] = Header;
    if (size > 0) {
        std::memcpy(frame + 1, data, size);
    }
    frame[size + 1] = TrailerFirst;
    frame[size + 2] = TrailerLast;
    write(frame, size + 3);
}

uint32_t LLPconnection::maxFrameSize() const { return pMember->Reader.maxFrameSize(); }

void LLPconnection::setMaxFrameSize(uint32_t bytes) { pMember->Reader.setMaxFrameSize(bytes); }

uint32_t LLPconnection::messageCapacity() {
    COLlocker locker(lock());
    return pMember->Reader.capacity();
}

void LLPconnection::onReadable() {
    COLlocker locker(lock());
    uint32_t count;
    try {
        count = read(pMember->ReadArea, ReadSize);
    } catch (...) {
        reportReadFailure();
        return;
    }
    takeBytes(pMember->ReadArea, count);
}

void LLPconnection::takeBytes(const unsigned char* bytes, uint32_t count) {
    COLlocker locker(lock());
    try {
        pMember->Reader.take(bytes, count, *pMember);
    } catch (...) {
        reportReadFailure();
    }
}

void LLPconnection::reportReadFailure() {
    pMember->Reader.reset();
    try {
        try {
            throw;
        } catch (const COLerror& error) {
            COLstring text("Exception while processing LLP message: ");
            text += error.Description();
            onIgnoredData(text.c_str());
        } catch (...) {
            onIgnoredData("Unhandled Exception while processing LLP message.");
        }
    } catch (...) {
    }
}

void LLPconnection::onSocketClosed() {
    {
        COLlocker locker(lock());
        const uint32_t collected = pMember->Reader.collected();
        if (pMember->Reader.reset() && !pMember->Destroying) {
            const std::string text = "An incomplete LLP message was dropped because the connection closed (" +
                                     std::to_string(collected) + " bytes received).";
            try {
                onIgnoredData(text.c_str());
            } catch (...) {
            }
        }
    }
    NETconnection::onSocketClosed();
}

void LLPconnection::createSocket() {
    {
        COLlocker locker(lock());
        pMember->Reader.reset();
    }
    NETconnection::createSocket();
}

void LLPconnection::attachSocket(uint32_t handle) {
    {
        COLlocker locker(lock());
        pMember->Reader.reset();
    }
    NETconnection::attachSocket(handle);
}
