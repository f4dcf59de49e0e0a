// HTPconnection.cpp - the request handler of one accepted HTTP connection.
#include "HTPconnection.h"

#include "COLerror.h"
#include "HTPcontentTypeTable.h"
#include "HTPrequest.h"
#include "HTPrequestReader.h"
#include "HTPresponse.h"
#include "HTPserver.h"
#include "NETcontentSource.h"
#include "NETsocketDispatcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

uint32_t millisecondsSince(Clock::time_point start) {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

} // namespace

struct HTPconnection::Member {
    explicit Member(HTPserver* server)
        : Server(server), Request(new HTPrequest), Reader(new HTPrequestReader(*Request)),
          ContentTypes(server->contentTypes()), Response(new HTPresponse(ContentTypes)),
          Accepted(Clock::now()), LastByte(Accepted) {}

    std::atomic<HTPserver*> Server;
    // The reader holds the request's bytes, so it goes after the request.
    std::unique_ptr<HTPrequest> Request;
    std::unique_ptr<HTPrequestReader> Reader;
    const HTPcontentTypeTable& ContentTypes;
    std::unique_ptr<HTPresponse> Response;
    Clock::time_point Accepted;
    Clock::time_point LastByte;
    bool Dispatched = false;
    bool Answered = false;
};

HTPconnection::HTPconnection(uint32_t handle, HTPserver* server)
    : NETserverConnection(handle), pMember(new Member(server)) {
    armTimer();
}

HTPconnection::~HTPconnection() {
    // Its server released it: closed and unused by now. Marking the wait first keeps the
    // disconnects of the destructors from counting as the last use a second time.
    forgetServer();
    waitUntilUnused();
    disconnect();
    pMember->Response.reset();
    pMember->Request.reset();
}

HTPserver* HTPconnection::server() const { return pMember->Server; }

void HTPconnection::forgetServer() { pMember->Server = nullptr; }

HTPresponse& HTPconnection::response() { return *pMember->Response; }

void HTPconnection::resetResponse() { pMember->Response.reset(new HTPresponse(pMember->ContentTypes)); }

void HTPconnection::onReadable() {
    HTPrequestReader& reader = *pMember->Reader;
    for (;;) {
        uint32_t room = 0;
        unsigned char* space = reader.space(room);
        const uint32_t got = read(space, room);
        if (got == 0) {
            break;
        }
        pMember->LastByte = Clock::now();
        reader.received(got);
        if (got < room) {
            break; // the socket is empty: what arrives later is reported again
        }
    }
    if (pMember->Dispatched || pMember->Answered) {
        return; // what follows the request is read and dropped
    }
    if (reader.state() == HTPrequestReader::Refused) {
        refuseRequest(*pMember->Request, reader.refusalStatus());
    } else if (reader.state() == HTPrequestReader::Complete) {
        dispatch();
    }
}

void HTPconnection::dispatch() {
    pMember->Dispatched = true;
    HTPrequest& request = *pMember->Request;
    const char* method = request.method().c_str();
    try {
        if (std::strcmp(method, "GET") == 0) {
            handleRequest(request);
        } else if (std::strcmp(method, "POST") == 0) {
            handlePost(request); // the reader has parsed its body
        } else if (std::strcmp(method, "HEAD") == 0) {
            handleHead(request);
        } else {
            handleOther(request);
        }
    } catch (const COLerror&) {
        if (pMember->Answered) {
            disconnect();
        } else {
            resetResponse();
            sendError(500);
        }
    }
}

void HTPconnection::onDisconnect() {
    if (HTPserver* server = pMember->Server) {
        server->removeConnection(this);
    }
}

void HTPconnection::onTimer() {
    HTPserver* server = pMember->Server;
    if (pMember->Answered || server == nullptr) {
        NETconnection::onTimer(); // the graceful close's own time-out
        return;
    }
    if (pMember->Dispatched) {
        return; // the peer has sent its whole request; the answer is being made
    }
    if (millisecondsSince(pMember->LastByte) >= server->idleTimeout() ||
        millisecondsSince(pMember->Accepted) >= server->requestTimeout()) {
        disconnect();
        return;
    }
    armTimer();
}

void HTPconnection::armTimer() {
    HTPserver* server = pMember->Server;
    if (server == nullptr) {
        return;
    }
    const uint32_t idle = server->idleTimeout();
    const uint32_t request = server->requestTimeout();
    const uint32_t idleLeft = idle - std::min(idle, millisecondsSince(pMember->LastByte));
    const uint32_t requestLeft = request - std::min(request, millisecondsSince(pMember->Accepted));
    NETsocketDispatcher::instance().setTimer(this, std::max<uint32_t>(1, std::min(idleLeft, requestLeft)));
}

void HTPconnection::handleError(const NETexception&) { onDisconnect(); }

void HTPconnection::sendError(unsigned short status) {
    if (pMember->Response->bodyLength() != 0) {
        resetResponse(); // an error goes without a body and its "Content-Length"
    }
    pMember->Response->setStatus(status);
    sendResponse();
}

void HTPconnection::sendResponse() {
    if (pMember->Answered) {
        return;
    }
    pMember->Answered = true;
    HTPresponse& response = *pMember->Response;
    response.setHeader("Connection", "close");
    const COLstring& head = response.headText();
    const unsigned char* body = response.bodyData();
    std::unique_ptr<NETcontentSource> file = response.takeBodySource();
    // A small file goes out with the head in one send; a larger one is pulled as the socket
    // drains and never counts against the cap.
    const uint32_t fileLength = file && response.bodyLength() <= WholeFileSize ? response.bodyLength() : 0;
    const uint32_t bodyLength = body != nullptr ? response.bodyLength() : fileLength;
    // A body in memory is queued at once: let the cap fit it, so a large page is not cut.
    const uint64_t total = uint64_t(head.size()) + bodyLength;
    if (total > maxPendingOutput()) {
        setMaxPendingOutput(static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX)));
    }
    if (HTPserver* server = pMember->Server) {
        setCloseTimeout(server->idleTimeout()); // an answer the peer does not take is dropped
    }
    if (file && fileLength == response.bodyLength()) {
        std::unique_ptr<unsigned char[]> whole(new unsigned char[head.size() + fileLength]);
        std::memcpy(whole.get(), head.c_str(), head.size());
        uint32_t filled = 0;
        // A file that shrank since its open ends the answer short.
        for (uint32_t got = 1; filled < fileLength && got != 0; filled += got) {
            got = file->pull(whole.get() + head.size() + filled, fileLength - filled);
        }
        file.reset();
        write(whole.get(), head.size() + filled);
    } else {
        write(head.c_str(), head.size());
        for (uint32_t offset = 0; body != nullptr && offset < bodyLength; offset += BodyPieceSize) {
            write(body + offset, std::min(BodyPieceSize, bodyLength - offset));
        }
        setContentSource(std::move(file));
    }
    close();
    if (isCloseReceived()) {
        // The peer's close began the graceful close before the answer was made: it ends once the
        // answer has gone, and its time-out counts from now.
        NETsocketDispatcher& dispatcher = NETsocketDispatcher::instance();
        dispatcher.setTimer(this, closeTimeout());
        dispatcher.requestWrite(this);
    }
}

void HTPconnection::refuseRequest(HTPrequest&, unsigned short status) { sendError(status); }

void HTPconnection::handleRequest(HTPrequest&) { sendError(501); }
void HTPconnection::handleHead(HTPrequest&) { sendError(501); }
void HTPconnection::handlePost(HTPrequest&) { sendError(501); }
void HTPconnection::handleOther(HTPrequest&) { sendError(501); }
