// ReceiverRoute.cpp - an incoming route of the KOVA MS receiver.
#include "ReceiverRoute.h"
#include "KOVAsharedConstants.h"

TRE_RECORD_DEFINE(ReceiverRoute, "ReceiverRoute", false, ReceiverRoute_FIELDS)
ReceiverRoute_FIELDS(KOVA_SETTER)

    void receiverRouteSetDefaults(ReceiverRoute& route) {
    route.setCpaName("Local");
    route.setSenderPartyId("sender");
    route.setSenderDomain(KOVAloopbackHost);
    route.setSenderPort(8080);
    route.setClient("Client 1");
}
