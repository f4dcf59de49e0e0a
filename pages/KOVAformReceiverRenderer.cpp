// KOVAformReceiverRenderer.cpp - the form that adds, changes and deletes KOVA MS's receiver routes.
#include "KOVAformReceiverRenderer.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAmsController.h"
#include "KOVAreceiverService.h"
#include "KOVAservice.h"
#include "ReceiverConfiguration.h"
#include "ReceiverRoute.h"
#include "TREreferenceStepGlobal.h"
#include "TRErootInstance.h"

const char* const KOVAformReceiverRenderer::NoDecryptorText =
    "A Decryptor must be added before adding a Receiver Route.";

namespace {

const char* const NameField = "CpaName";
const char* const SenderPartyIdField = "SenderPartyId";
const char* const SenderDomainField = "SenderDomain";
const char* const SenderPortField = "SenderPort";
const char* const DecryptorField = "Decryptor";

Configuration& configuration() { return KOVAservice::instance().configuration(); }

ReceiverConfiguration& receiver() { return configuration().kovaMs().receiver(); }

KOVAreceiverService& receiverService() { return KOVAservice::instance().kovaMsController().receiver(); }

} // namespace

struct KOVAformReceiverRenderer::Member {
    // Declared before the copy, so the copy goes first and the table of globals forgets it.
    TRErootInstance DecryptorRoot;
    std::unique_ptr<ClientList> DecryptorList;
    /// The stored name of the client that the posted "Decryptor" names, found by checkFields.
    COLstring Client;
};

KOVAformReceiverRenderer::KOVAformReceiverRenderer() : pMember(new Member) {}

KOVAformReceiverRenderer::~KOVAformReceiverRenderer() = default;

TEMrenderer* KOVAformReceiverRenderer::create() { return new KOVAformReceiverRenderer; }

COLstring KOVAformReceiverRenderer::returnUrl() { return "dashboard.html?tabMode=0"; }

void KOVAformReceiverRenderer::render(COLostream& output) {
    // The template reads the copy without the lock; the names are all that it shows.
    pMember->DecryptorList = std::make_unique<ClientList>();
    ClientList& copy = *pMember->DecryptorList;
    copy.initialize(pMember->DecryptorRoot.instance());
    {
        COLlocker lock(KOVAconfigurationLock());
        ClientList& clients = configuration().clientList();
        for (uint32_t i = 0; i < clients.countOfClient(); ++i) {
            copy.addClient().setName(clients.client(i).name());
        }
    }
    TREreferenceStepGlobal::setGlobal(DecryptorListGlobal, &copy.instance());
    KOVAformRenderer::render(output);
}

void KOVAformReceiverRenderer::prepareAdd() {
    COLlocker lock(KOVAconfigurationLock());
    if (configuration().clientList().countOfClient() == 0) {
        addError(NoDecryptorText);
    }
}

void KOVAformReceiverRenderer::readAndCheckAdd() {
    try {
        receiverService().checkUniqueName(postValue(NameField));
    } catch (const COLerror& error) {
        addError(fieldMessage("Name", messageValue(error.Description())));
    }
    checkFields();
}

void KOVAformReceiverRenderer::readAndCheckModify(uint32_t index) {
    {
        // The entry is looked up first: an index past the list fails here, before any change.
        COLlocker lock(KOVAconfigurationLock());
        receiver().receiverRoute(index);
    }
    try {
        receiverService().checkUniqueNameExcept(postValue(NameField), index);
    } catch (const COLerror& error) {
        addError(fieldMessage("Name", messageValue(error.Description())));
    }
    checkFields();
}

void KOVAformReceiverRenderer::checkFields() {
    const COLstring& name = postValue(NameField);
    if (checkName("Name", name)) {
        try {
            KOVAmsServiceBase::checkName(name);
        } catch (const COLerror& error) {
            addError(fieldMessage("Name", messageValue(error.Description())));
        }
    }
    const COLstring& partyId = postValue(SenderPartyIdField);
    if (checkRequired("Sender Party ID", partyId)) {
        checkText("Sender Party ID", partyId, MaxNameBytes);
    }
    const COLstring& domain = postValue(SenderDomainField);
    if (checkRequired("Sender Domain", domain)) {
        checkText("Sender Domain", domain, MaxNameBytes);
    }
    checkPort("Sender Port", postValue(SenderPortField));

    // The list offers the stored names, and a browser posts a line break of one as CR LF: the
    // posted name is looked up before its bytes are judged, so a client whose name holds a line
    // break (a hand-edited Configuration.xml) can be chosen, and the route keeps the stored name.
    const COLstring& decryptor = postValue(DecryptorField);
    bool found = false;
    {
        COLlocker lock(KOVAconfigurationLock());
        ClientList& clients = configuration().clientList();
        for (uint32_t i = 0; i < clients.countOfClient() && !found; ++i) {
            found = sameName(clients.client(i).name(), decryptor);
            if (found) {
                pMember->Client = clients.client(i).name();
            }
        }
    }
    if (!found && checkText("Decryptor", decryptor)) {
        addError(
            fieldMessage("Decryptor", "The Decryptor \"" + messageValue(decryptor) + "\" does not exist."));
    }
}

void KOVAformReceiverRenderer::readFields(ReceiverRoute& route) {
    route.setCpaName(postValue(NameField));
    route.setSenderPartyId(postValue(SenderPartyIdField));
    route.setSenderDomain(postValue(SenderDomainField));
    route.setSenderPort(readUnsigned(postValue(SenderPortField)));
    route.setClient(pMember->Client);
}

void KOVAformReceiverRenderer::updateAndSave(bool restart) {
    // The delivery threads pick files by the routes in memory, which hold the change from now on.
    KOVAconfigurationChanged();
    // Runs KOVA MS's commands: without the lock, which it takes itself to copy the routes.
    receiverService().updateRoutes(restart);
    COLlocker lock(KOVAconfigurationLock());
    configuration().save();
}

void KOVAformReceiverRenderer::addEntry() {
    {
        COLlocker lock(KOVAconfigurationLock());
        readFields(receiver().addReceiverRoute());
    }
    updateAndSave(false);
}

void KOVAformReceiverRenderer::modifyEntry(uint32_t index) {
    {
        COLlocker lock(KOVAconfigurationLock());
        readFields(receiver().receiverRoute(index));
    }
    updateAndSave(true);
}

std::optional<COLstring> KOVAformReceiverRenderer::entryName(uint32_t index) {
    return index < receiver().countOfReceiverRoute()
               ? std::optional<COLstring>(receiver().receiverRoute(index).cpaName())
               : std::nullopt;
}

void KOVAformReceiverRenderer::deleteEntry(uint32_t index) {
    {
        COLlocker lock(KOVAconfigurationLock());
        receiver().removeReceiverRoute(index);
    }
    updateAndSave(false);
}
