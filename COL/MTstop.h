// MTstop.h - something that can be told to stop: an event, a message dispatcher.
#pragma once

class MTstop {
public:
    virtual ~MTstop();
    /// Asks the object to stop; what that means is the implementer's (an event is signalled, a
    /// dispatcher's message loop is sent its quit message).
    virtual void stop() = 0;
};
