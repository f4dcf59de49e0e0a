// KOVAportCheck.h - whether a form may give a listener of the service a port: one that another
// listener of the service already uses, or that no socket can listen on now, would leave the
// listener down after the change was saved.
//
//   const COLstring refusal = KOVAportCheck::refusal(port, index, KOVAportCheck::Receiver, tryIt);
//   if (refusal.size() != 0) addError(fieldMessage("Port", refusal));
#pragma once

#include "COLstring.h"

#include <cstdint>

class KOVAportCheck {
public:
    /// No LLP server is the one being changed (an add, or another form's port).
    static constexpr uint32_t NoServer = 0xFFFFFFFF;

    /// Whether KOVA MS's receiver's port counts as used.
    enum EReceiver { Receiver, NotReceiver };

    /// Empty when the port may be given to the listener; otherwise the form's text: "The port
    /// <port> is used by the encryptor \"<name>\"." (the name escaped) for an LLP server other
    /// than the one at exceptServer, "... is used by the configuration interface." for the web
    /// server, "... is used by KOVA MS's receiver." (when receiver is Receiver), and, when
    /// tryListening is set and the port is not taken so, "The port <port> cannot be listened
    /// on: <the system's text>." when a socket cannot listen on it now. Takes the configuration
    /// lock; the page worker's thread.
    static COLstring refusal(uint32_t port, uint32_t exceptServer, EReceiver receiver, bool tryListening);
};
