// KOVAsenderService.cpp - the controller of KOVA MS's sender.
#include "KOVAsenderService.h"

#include "SenderConfiguration.h"

// Adapts the sender's configuration to the base class routines shared with the receiver: routes
// become pairs of parties, route names are fetched through a callback, and the log directory is
// passed on. Values are read at each call, so later changes to the configuration are picked up.
struct KOVAsenderService::Member {
    SenderConfiguration* pConfiguration;
};

KOVAsenderService::KOVAsenderService(SenderConfiguration& configuration)
    : pMember(new Member{&configuration}) {}

KOVAsenderService::~KOVAsenderService() = default;

void KOVAsenderService::senderWriteCpaFiles() {
    SenderConfiguration& sender = *pMember->pConfiguration;
    const CpaParty self{sender.myPartyId(), sender.myDomain(), sender.myPort()};
    std::vector<CpaRoute> routes;
    for (uint32_t index = 0; index < sender.countOfSenderRoute(); ++index) {
        SenderRoute& route = sender.senderRoute(index);
        // The sender is the first party in every pair; the receiver's service puts itself second.
        routes.push_back(
            {route.cpaName(), self, {route.receiverPartyId(), route.receiverDomain(), route.receiverPort()}});
    }
    writeCpaFiles(sender.cpaDirectory(), "KOVA MS Sender: Creating the CPA file: ", routes);
}

void KOVAsenderService::checkUniqueName(const COLstring& name) {
    checkUniqueNameExcept(name, NoRouteSkipped);
}

// When route 2 is edited and keeps its name, passing index 2 stops it from clashing with itself.
void KOVAsenderService::checkUniqueNameExcept(const COLstring& name, uint32_t index) {
    SenderConfiguration& sender = *pMember->pConfiguration;
    KOVAmsServiceBase::checkUniqueName(
        name, sender.countOfSenderRoute(),
        [&sender](uint32_t at) { return COLstring(sender.senderRoute(at).cpaName()); }, index);
}

void KOVAsenderService::logFilePath(COLstring& out) {
    logFilePathIn(pMember->pConfiguration->logDirectory(), out);
}
