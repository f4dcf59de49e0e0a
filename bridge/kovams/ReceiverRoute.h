// ReceiverRoute.h - an incoming route of the KOVA MS receiver.
//
// The route names the sending party (party id, host, port) from which KOVA MS accepts messages
// and the Client record that delivers them to its LLP peer: a client takes an incoming file
// when the first route whose CpaName occurs in the file's name names it. The record checks
// nothing: the forms do.
#pragma once

#include "KOVArecordSetter.h"
#include "TREcppRecord.h"

#define ReceiverRoute_FIELDS(FIELD)                                                                          \
    FIELD(COLstring, CpaName, cpaName)                                                                       \
    FIELD(COLstring, SenderPartyId, senderPartyId)                                                           \
    FIELD(COLstring, SenderDomain, senderDomain)                                                             \
    FIELD(unsigned int, SenderPort, senderPort)                                                              \
    FIELD(COLstring, Client, client)

class ReceiverRoute : public TREcppClass {
    TRE_RECORD(ReceiverRoute, TREcppClass, ReceiverRoute_FIELDS)
public:
    /// One setter per member: setCpaName, setSenderPartyId, setSenderDomain, setSenderPort,
    /// setClient.
    ReceiverRoute_FIELDS(KOVA_SETTER_DECLARATION)
};

/// Gives the route the loopback set-up: "Local", party "sender", the loopback host, port 8080,
/// delivered by "Client 1" (the default name of a client).
void receiverRouteSetDefaults(ReceiverRoute& route);
