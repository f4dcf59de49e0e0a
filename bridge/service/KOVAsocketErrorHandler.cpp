// KOVAsocketErrorHandler.cpp - the handler of socket errors that name no socket.
#include "KOVAsocketErrorHandler.h"

#include "KOVAlog.h"
#include "NETexception.h"

void KOVAsocketErrorHandler::onException(const NETexception& exception) {
    try {
        KOVAlog::instance().write(1, COLstring("Unhandled socket error:\n") + exception.Description());
    } catch (...) {
        // A log that cannot be written must not end the network thread.
    }
}
