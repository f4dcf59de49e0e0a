// SenderRoute.h - an outgoing route of the KOVA MS sender.
//
// The route names the receiving party (party id, host, port) to which KOVA MS carries the
// messages of an LLP server; CpaName is its name and the key that servers, the route map and the
// CPA files use. The record checks nothing: the forms do.
#pragma once

#include "KOVArecordSetter.h"
#include "TREcppRecord.h"

#define SenderRoute_FIELDS(FIELD)                                                                            \
    FIELD(COLstring, CpaName, cpaName)                                                                       \
    FIELD(COLstring, ReceiverPartyId, receiverPartyId)                                                       \
    FIELD(COLstring, ReceiverDomain, receiverDomain)                                                         \
    FIELD(unsigned int, ReceiverPort, receiverPort)

class SenderRoute : public TREcppClass {
    TRE_RECORD(SenderRoute, TREcppClass, SenderRoute_FIELDS)
public:
    /// One setter per member: setCpaName, setReceiverPartyId, setReceiverDomain, setReceiverPort.
    SenderRoute_FIELDS(KOVA_SETTER_DECLARATION)
};

/// Gives the route the loopback set-up: "Local", party "receiver", the loopback host, port 8080.
void senderRouteSetDefaults(SenderRoute& route);
