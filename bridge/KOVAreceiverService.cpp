// KOVAreceiverService.cpp - the controller of KOVA MS's receiver.
#include "KOVAreceiverService.h"

#include "ReceiverConfiguration.h"

// Reads the receiver's configuration afresh on each call and hands the values to the shared
// routines of the base class, which write the CPA files, compare names and build the log path.
// Only a pointer to the configuration is kept.
struct KOVAreceiverService::Member {
    ReceiverConfiguration* pConfiguration;
};

KOVAreceiverService::KOVAreceiverService(ReceiverConfiguration& configuration)
    : pMember(new Member{&configuration}) {}

KOVAreceiverService::~KOVAreceiverService() = default;

void KOVAreceiverService::receiverWriteCpaFiles() {
    ReceiverConfiguration& receiver = *pMember->pConfiguration;
    const CpaParty self{receiver.myPartyId(), receiver.myDomain(), receiver.myPort()};
    std::vector<CpaRoute> routes;
    for (uint32_t index = 0; index < receiver.countOfReceiverRoute(); ++index) {
        ReceiverRoute& route = receiver.receiverRoute(index);
        routes.push_back(
            {route.cpaName(), {route.senderPartyId(), route.senderDomain(), route.senderPort()}, self});
    }
    // The list is complete before this call, so an error while reading a route is thrown before
    // the directory is emptied.
    writeCpaFiles(receiver.cpaDirectory(), "KOVA MS Receiver: Creating the CPA file: ", routes);
}

void KOVAreceiverService::checkUniqueName(const COLstring& name) {
    checkUniqueNameExcept(name, NoRouteSkipped);
}

void KOVAreceiverService::checkUniqueNameExcept(const COLstring& name, uint32_t index) {
    ReceiverConfiguration& receiver = *pMember->pConfiguration;
    // The base class must be named here: this class's own one-argument checkUniqueName hides the
    // base version. The lambda lets the base fetch each route's name by position.
    KOVAmsServiceBase::checkUniqueName(
        name, receiver.countOfReceiverRoute(),
        [&receiver](uint32_t at) { return COLstring(receiver.receiverRoute(at).cpaName()); }, index);
}

void KOVAreceiverService::logFilePath(COLstring& out) {
    logFilePathIn(pMember->pConfiguration->logDirectory(), out);
}
