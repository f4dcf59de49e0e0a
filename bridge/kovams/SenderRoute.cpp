// SenderRoute.cpp - an outgoing route of the KOVA MS sender.
#include "SenderRoute.h"
#include "KOVAsharedConstants.h"

TRE_RECORD_DEFINE(SenderRoute, "SenderRoute", false, SenderRoute_FIELDS)
SenderRoute_FIELDS(KOVA_SETTER)

    void senderRouteSetDefaults(SenderRoute& route) {
    route.setCpaName("Local");
    route.setReceiverPartyId("receiver");
    route.setReceiverDomain(KOVAloopbackHost);
    route.setReceiverPort(8080);
}
