// KOVAformSenderRenderer.cpp - the sender route form: adds, changes and deletes sender routes.
#include "KOVAformSenderRenderer.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAmsController.h"
#include "KOVAsenderService.h"
#include "KOVAservice.h"
#include "SenderConfiguration.h"
#include "SenderRoute.h"
#include "Server.h"
#include "ServerList.h"

namespace {

// The posted fields.
const char* const NameField = "CpaName";
const char* const PartyIdField = "ReceiverPartyId";
const char* const HostField = "ReceiverHostAddress";
const char* const PortField = "ReceiverPort";

const char* const NameLabel = "Name";

Configuration& configuration() { return KOVAservice::instance().configuration(); }

// Hands out the live records, not a copy: what is set through it changes the running configuration
// at once, before any save.
SenderConfiguration& routes() { return configuration().kovaMs().sender(); }

KOVAsenderService& sender() { return KOVAservice::instance().kovaMsController().sender(); }

} // namespace

TEMrenderer* KOVAformSenderRenderer::create() { return new KOVAformSenderRenderer; }

COLstring KOVAformSenderRenderer::returnUrl() { return "dashboard.html?tabMode=0"; }

void KOVAformSenderRenderer::readAndCheckAdd() {
    try {
        // The service reports a duplicate by throwing. Catching it here turns it into one message
        // on the form, so checkFields still runs and the user sees all problems of one submission
        // together.
        sender().checkUniqueName(postValue(NameField));
    } catch (const COLerror& error) {
        addError(fieldMessage(NameLabel, messageValue(error.Description())));
    }
    checkFields();
}

void KOVAformSenderRenderer::readAndCheckModify(uint32_t index) {
    {
        // An index without a route fails here, before any check or change.
        COLlocker lock(KOVAconfigurationLock());
        routes().senderRoute(index);
    }
    try {
        // The route's own entry is left out of the comparison, so a change that keeps the name and
        // alters only the port is not refused as a duplicate of itself.
        sender().checkUniqueNameExcept(postValue(NameField), index);
    } catch (const COLerror& error) {
        addError(fieldMessage(NameLabel, messageValue(error.Description())));
    }
    checkFields();
}

// The checks don't depend on one another: a failed one adds its message and the next still runs,
// so one submission can gather several messages, even for the same field.
void KOVAformSenderRenderer::checkFields() {
    const COLstring& name = postValue(NameField);
    checkName(NameLabel, name);
    try {
        KOVAsenderService::checkName(name);
    } catch (const COLerror& error) {
        addError(fieldMessage(NameLabel, messageValue(error.Description())));
    }
    const COLstring& partyId = postValue(PartyIdField);
    // The text check runs only on a value that passed the required check, here and for the host
    // below.
    if (checkRequired("Receiver Party ID", partyId)) {
        checkText("Receiver Party ID", partyId, MaxNameBytes);
    }
    // A host name, not a file name: no length of its own, as the client form's host.
    const COLstring& host = postValue(HostField);
    if (checkRequired("Receiver Domain", host)) {
        checkText("Receiver Domain", host);
    }
    checkPort("Receiver Port", postValue(PortField));
}

// The caller holds the configuration lock and has run checkFields, which is what makes the port
// text fit for readUnsigned. Servers refer to a route by its name, so they are moved along with
// it: renaming "A" to "B" turns each server's Route "A" into "B" and leaves a server on "C" alone.
void KOVAformSenderRenderer::readFields(SenderRoute& route) {
    const COLstring name = postValue(NameField);
    // Must be read before setCpaName below replaces it; afterwards the servers of the old name
    // could no longer be found.
    const COLstring oldName = route.cpaName();
    ServerList& servers = configuration().serverList();
    for (uint32_t index = 0; index < servers.countOfServer(); ++index) {
        Server& server = servers.server(index);
        // No early exit after a match, since several servers may share one route.
        if (server.route().compare(oldName) == 0) {
            server.setRoute(name);
        }
    }
    route.setCpaName(name);
    route.setReceiverPartyId(postValue(PartyIdField));
    route.setReceiverDomain(postValue(HostField));
    route.setReceiverPort(readUnsigned(postValue(PortField)));
}

void KOVAformSenderRenderer::updateAndSave(bool restart, const COLstring& renamedFrom,
                                           const COLstring& renamedTo) {
    KOVAconfigurationChanged();
    // KOVA MS's commands run without the lock; the service takes it to copy the routes.
    if (restart) {
        // A change that keeps the name comes this way too, with renamedFrom equal to renamedTo;
        // restart alone chooses the branch.
        sender().updateRenamedRoute(renamedFrom, renamedTo);
    } else {
        sender().updateRoutes(false);
    }
    configuration().save();
}

void KOVAformSenderRenderer::addEntry() {
    {
        COLlocker lock(KOVAconfigurationLock());
        // Appending and filling happen under one lock, so no other holder of the lock meets the
        // new route while its fields are still blank.
        readFields(routes().addSenderRoute());
    }
    updateAndSave(false);
}

void KOVAformSenderRenderer::modifyEntry(uint32_t index) {
    // Both names live outside the locked block because updateAndSave needs them after the lock is
    // released.
    COLstring oldName;
    COLstring newName;
    {
        COLlocker lock(KOVAconfigurationLock());
        SenderRoute& route = routes().senderRoute(index);
        // Copied before readFields overwrites it; taken later, it would equal newName and the
        // sender would not learn of the rename.
        oldName = route.cpaName();
        readFields(route);
        newName = route.cpaName();
    }
    updateAndSave(true, oldName, newName);
}

void KOVAformSenderRenderer::checkDelete(uint32_t index) {
    COLlocker lock(KOVAconfigurationLock());
    // The name is looked up and compared with the servers under the same lock, so neither can
    // change in between.
    const COLstring name = routes().senderRoute(index).cpaName();
    ServerList& servers = configuration().serverList();
    for (uint32_t server = 0; server < servers.countOfServer(); ++server) {
        if (servers.server(server).route().compare(name) == 0) {
            addError("The route \"" + messageValue(name) + "\" cannot be removed.<br>The encryptor \"" +
                     messageValue(servers.server(server).name()) + "\" is currently using it.");
            return;
        }
    }
}

// An index past the end gives no value instead of an error: with two routes, 0 and 1 give names
// and 2 gives nullopt.
std::optional<COLstring> KOVAformSenderRenderer::entryName(uint32_t index) {
    return index < routes().countOfSenderRoute()
               ? std::optional<COLstring>(routes().senderRoute(index).cpaName())
               : std::nullopt;
}

// Leaves the servers' Route values as they are, so it relies on checkDelete having found no server
// that uses the route.
void KOVAformSenderRenderer::deleteEntry(uint32_t index) {
    {
        COLlocker lock(KOVAconfigurationLock());
        routes().removeSenderRoute(index);
    }
    updateAndSave(false);
}
