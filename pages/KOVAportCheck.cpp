// KOVAportCheck.cpp - the ports a form may give a listener of the service.
#include "KOVAportCheck.h"

#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAformRenderer.h"
#include "KOVAservice.h"
#include "NETfunctions.h"
#include "ReceiverConfiguration.h"
#include "Server.h"

#include <string>

// Tests a port against the configured servers, then the other receiver, then the web server, and
// last against the system, and returns the text of the first conflict it meets. The listening
// attempt comes last, so a port held by one of the service's own listeners is reported under that
// listener's name and not with the system's error text. The configuration lock covers only the
// first two tests and is released before the socket is tried.
COLstring KOVAportCheck::refusal(uint32_t port, uint32_t exceptServer, EReceiver receiver, bool tryListening) {
    const COLstring head = COLstring("The port ") + std::to_string(port).c_str();
    KOVAservice& service = KOVAservice::instance();
    {
        COLlocker lock(KOVAconfigurationLock());
        Configuration& configuration = service.configuration();
        ServerList& servers = configuration.serverList();
        for (uint32_t index = 0; index < servers.countOfServer(); ++index) {
            // NoServer can never equal an index below the count, so passing it compares the port
            // with every server.
            if (index != exceptServer && servers.server(index).port() == port) {
                return head + " is used by the encryptor \"" +
                       KOVAformRenderer::messageValue(servers.server(index).name()) + "\".";
            }
        }
        if (receiver == Receiver && configuration.kovaMs().receiver().myPort() == port) {
            return head + " is used by KOVA MS's receiver.";
        }
    }
    if (port == service.webServerPort()) {
        return head + " is used by the configuration interface.";
    }
    COLstring error;
    // Without the range test the cast would wrap, and port 65616 would be tried as port 80.
    if (tryListening && port <= 0xFFFF && !NETtryListen(static_cast<uint16_t>(port), error)) {
        // The system's text may end a sentence of its own.
        if (error.size() != 0 && error[error.size() - 1] == '.') {
            error = error.substr(0, error.size() - 1);
        }
        return head + " cannot be listened on: " + KOVAformRenderer::messageValue(error) + ".";
    }
    return "";
}
