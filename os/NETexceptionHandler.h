// NETexceptionHandler.h - what is told of the network thread's errors that name no socket.
//
// The service installs one with NETsocketDispatcher::setExceptionHandler; it runs on the network
// thread.
#pragma once

class NETexception;

class NETexceptionHandler {
public:
    virtual ~NETexceptionHandler() = default;

    /// Told of one error that names no socket, on the network thread. It should not throw: what it
    /// throws is dropped.
    virtual void onException(const NETexception& exception) = 0;
};
