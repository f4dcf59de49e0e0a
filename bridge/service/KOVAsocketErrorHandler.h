// KOVAsocketErrorHandler.h - writes the network thread's errors that name no socket to the service log.
//
// The service registers its one handler with the socket dispatcher as it starts; the dispatcher
// calls it on the network thread.
#pragma once

#include "NETexceptionHandler.h"

class KOVAsocketErrorHandler : public NETexceptionHandler {
public:
    /// Logs "Unhandled socket error:", LF and the error's description at level 1. Never throws:
    /// the socket layer goes on whatever the log does.
    void onException(const NETexception& exception) override;
};
