// HTPconnection.h - the request handler of one accepted HTTP connection: one request, one answer.
//
// It reads the request on the network thread (HTPrequestReader), dispatches it once by its exact
// method (GET to handleRequest, HEAD to handleHead, POST to handlePost once its body is parsed,
// anything else to handleOther) and leaves the answer to the handler, which ends with sendError
// or sendResponse; the connection then closes. A handler may also leave the answer to another
// thread, which calls sendResponse later with the connection's lock held (TEMrequestHandler hands
// the request to the web server's worker); once the request is dispatched, the time-outs below no
// longer apply. A head that cannot be read is answered 400, a
// bound the reader refuses 400 or 413, a method nobody serves 501, and a COLerror that a handler
// lets escape 500 when nothing has been sent yet. A peer that stays silent or takes too long over
// its request is closed without an answer (HTPserver's time-outs). Once closed, the connection
// is taken off its server's list and released, which deletes it: a connection is never deleted
// directly.
#pragma once

#include "NETserverConnection.h"

#include <cstdint>
#include <memory>

class HTPrequest;
class HTPresponse;
class HTPserver;

class HTPconnection : public NETserverConnection {
public:
    /// The body goes out in pieces of at most this many bytes.
    static constexpr uint32_t BodyPieceSize = 16384;
    /// A file body of at most this many bytes is read at once and goes out with the head in one
    /// send; a larger one a piece at a time as the socket drains.
    static constexpr uint32_t WholeFileSize = 64u << 10;

    /// Takes the accepted handle for the server, which must outlive it, and starts the time-outs
    /// (network thread).
    HTPconnection(uint32_t handle, HTPserver* server);
    ~HTPconnection() override;

    /// The owning server; null once the server has let the connection go.
    HTPserver* server() const;
    /// The server is going: the connection no longer asks it for anything.
    void forgetServer();
    /// The answer the handlers fill.
    HTPresponse& response();
    /// Throws the half-built answer away: a new response, status 200, no headers, no body.
    void resetResponse();

    /// Reads what has arrived and dispatches the request once it is whole.
    void onReadable() override;
    /// Takes the connection off the server's list.
    void onDisconnect() override;
    /// Closes a connection past its time-outs; a closing one as NETconnection does.
    void onTimer() override;
    /// A socket error: the connection is taken off the list; nothing is sent.
    void handleError(const NETexception& error) override;

    /// Sends the status without a body (a body set before is dropped with the response).
    virtual void sendError(unsigned short status);
    /// Sends the head with "Connection: close" and the body (a file of at most WholeFileSize
    /// bytes with the head in one write, a larger one as the socket drains,
    /// HTPresponse::takeBodySource), and closes. Once only; lock held.
    virtual void sendResponse();
    /// The reader refused the request (400 or 413; the request is filled as far as it was read):
    /// sendError with the status here.
    virtual void refuseRequest(HTPrequest& request, unsigned short status);

    /// The handlers by method; each answers 501 here.
    virtual void handleRequest(HTPrequest& request);
    virtual void handleHead(HTPrequest& request);
    virtual void handlePost(HTPrequest& request);
    virtual void handleOther(HTPrequest& request);

private:
    /// Calls the handler of the method; a COLerror that escapes it is answered 500.
    void dispatch();
    /// Sets the network thread's timer for the nearer time-out.
    void armTimer();

    struct Member;
    std::unique_ptr<Member> pMember;
};
