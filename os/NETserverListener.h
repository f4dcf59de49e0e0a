// NETserverListener.h - a listener that leaves building the accepted connection to its derived class.
//
// For each peer it accepts it keeps the new handle (acceptedSocket) and calls
// onConnectionAccepted, in which the derived class builds its own connection object, normally a
// NETserverConnection (acceptedSocket ()), and owns it. The listener keeps no list of them.
#pragma once

#include "NETlistener.h"

#include <cstdint>
#include <memory>

class NETserverListener : public NETlistener {
public:
    NETserverListener();
    ~NETserverListener() override;

    /// Not used: throws COLerror "Precondition" (0x80000100).
    NETconnection* createConnection(uint32_t handle) override;
    /// Accepts one waiting peer, keeps its handle and calls onConnectionAccepted. Network thread,
    /// lock held.
    void onAcceptable() override;
    /// The handle of the peer accepted last; 0xFFFFFFFF before the first.
    uint32_t acceptedSocket();

    /// A peer was accepted: its handle is acceptedSocket. Does nothing here (the handle is then
    /// never closed).
    virtual void onConnectionAccepted();
    /// Told of the listener's errors. Does nothing here.
    virtual void handleError(const NETexception& error);

    /// handleError.
    void onError(const NETexception& error) override;

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
