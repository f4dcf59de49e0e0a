// KOVAformDecryptorRenderer.cpp - the client form: adds, changes and deletes the LLP clients.
#include "KOVAformDecryptorRenderer.h"

#include "AckEngineNoQsd.h"
#include "AckEngineQsd.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAclientManager.h"
#include "KOVAclientThread.h"
#include "KOVAservice.h"

#include <exception>

namespace {

// The posted fields.
const char* const NameField = "Name";
const char* const PollTimeField = "PollTime";
const char* const HostAddressField = "HostAddress";
const char* const HostPortField = "HostPort";
const char* const ConnectionTimeOutField = "ConnectionTimeOut";
const char* const AckTimeOutField = "AckTimeOut";
const char* const RetryCountField = "RetryCount";
const char* const UseQsdFileField = "UseQsdFile";
const char* const VerificationModeField = "VerificationMode";
const char* const VerificationQsdFileField = "VerificationQsdFile";

// The value of "UseQsdFile" that chooses the engine with a definition file.
const char* const QsdEngine = "AckEngineQsd";

const char* const QsdFileLabel = "ACK Verification QSD File";

KOVAclientManager& manager() { return KOVAservice::instance().clientManager(); }

Configuration& configuration() { return KOVAservice::instance().configuration(); }

} // namespace

TEMrenderer* KOVAformDecryptorRenderer::create() { return new KOVAformDecryptorRenderer; }

COLstring KOVAformDecryptorRenderer::returnUrl() { return "dashboard.html?tabMode=0"; }

// Gathers errors instead of stopping at the first: a refused name becomes a field message and the
// other fields are still checked, so one answer can name several faults.
void KOVAformDecryptorRenderer::readAndCheckAdd() {
    try {
        manager().checkUniqueName(postValue(NameField));
    } catch (const COLerror& error) {
        addError(fieldMessage("Name", messageValue(error.Description())));
    }
    checkFields();
}

void KOVAformDecryptorRenderer::readAndCheckModify(uint32_t index) {
    // An index without a client is refused before anything else.
    clientName(index);
    try {
        // The index is passed so that a client keeping its own name does not count as a duplicate
        // of itself.
        manager().checkUniqueNameExcept(postValue(NameField), index);
    } catch (const COLerror& error) {
        addError(fieldMessage("Name", messageValue(error.Description())));
    }
    checkFields();
}

// Shared by add and modify. It only adds messages and stores nothing; readFields later takes the
// same posted values without checking them again.
void KOVAformDecryptorRenderer::checkFields() {
    const COLstring& name = postValue(NameField);
    checkName("Name", name);
    const COLstring& host = postValue(HostAddressField);
    // The text check runs only on a host that is present, so an empty one gets a single message.
    if (checkRequired("Host Address", host)) {
        checkText("Host Address", host);
    }
    checkPort("Host Port", postValue(HostPortField));
    checkInteger("Poll Time", postValue(PollTimeField));
    checkInteger("Connection Time Out", postValue(ConnectionTimeOutField));
    checkInteger("ACK Time Out", postValue(AckTimeOutField));
    checkInteger("Retry Count", postValue(RetryCountField));
    // Any other value, an absent one included, means the engine without a definition file, and the
    // checks end here. readFields makes the same comparison, and the two must stay in step.
    if (postValue(UseQsdFileField).compare(QsdEngine) != 0) {
        return;
    }
    const COLstring& mode = postValue(VerificationModeField);
    if (checkRequired("ACK Verification Mode", mode)) {
        checkText("ACK Verification Mode", mode);
    }
    // The file's name is stored whatever the mode: text that cannot be saved is refused even
    // where the file is not needed.
    const COLstring& file = postValue(VerificationQsdFileField);
    // The result is kept because the file itself is looked at only further down, once the mode is
    // known to need it.
    const bool fileIsText = checkText(QsdFileLabel, file);
    // Mode 0 needs no file, so an empty file name passes here; with mode 1 the checks below demand
    // one.
    if (readUnsigned(mode) == 0) {
        return;
    }
    // Presence is tested first so that a missing name is reported; the file is looked up only
    // under a name that passed the text check.
    if (checkRequired(QsdFileLabel, file) && fileIsText) {
        checkQsdFile(QsdFileLabel, file, "File cannot be found.", "File is larger than 1 MiB.");
    }
}

// Writes the posted values into the live client and its routes, so the caller must hold the
// configuration lock, as readSaveAndStart does.
void KOVAformDecryptorRenderer::readFields(Client& client) {
    const COLstring name = postValue(NameField);
    ReceiverConfiguration& receiver = configuration().kovaMs().receiver();
    // Copied before setName below, because receiver routes refer to a client by name. Renaming "A"
    // to "B" turns every route that names "A" to "B"; without this they would name a client that
    // no longer exists.
    const COLstring oldName = client.name();
    for (uint32_t index = 0; index < receiver.countOfReceiverRoute(); ++index) {
        ReceiverRoute& route = receiver.receiverRoute(index);
        if (route.client().compare(oldName) == 0) {
            route.setClient(name);
        }
    }
    client.setName(name);
    client.setPollTime(readUnsigned(postValue(PollTimeField)));
    client.setHostAddress(postValue(HostAddressField));
    client.setHostPort(readUnsigned(postValue(HostPortField)));
    client.setConnectionTimeOut(readUnsigned(postValue(ConnectionTimeOutField)));
    client.setAckTimeOut(readUnsigned(postValue(AckTimeOutField)));
    client.setRetryCount(readUnsigned(postValue(RetryCountField)));
    const uint32_t mode = readUnsigned(postValue(VerificationModeField));
    if (postValue(UseQsdFileField).compare(QsdEngine) == 0) {
        // The type must be set before the engine is fetched: the unchecked cast below relies on
        // ackVerification returning an engine of the type just chosen.
        client.setAckVerificationType(AckEngineQsd::type());
        auto& engine = static_cast<AckEngineQsd&>(client.ackVerification());
        engine.setVerificationQsdFileName(postValue(VerificationQsdFileField));
        engine.setVerificationMode(mode);
    } else {
        client.setAckVerificationType(AckEngineNoQsd::type());
        client.ackVerification().setVerificationMode(mode);
    }
}

// Stores the fields, saves and starts the client, in that order. A failure in the first two is
// held back until the start has been tried, then thrown to the caller.
void KOVAformDecryptorRenderer::readSaveAndStart(uint32_t index) {
    std::exception_ptr failure;
    {
        COLlocker lock(KOVAconfigurationLock());
        try {
            readFields(*manager().thread(index).client());
            configuration().save();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Raised after a failure too, since some fields may already have changed in memory. The
    // summary copies that KOVAdataFactory keeps are taken again only when this generation differs.
    KOVAconfigurationChanged();
    if (!failure) {
        manager().startClient(index);
        return;
    }
    // The client runs on its settings in memory; the save's error is the one to report, and the
    // start logs its own.
    try {
        manager().startClient(index);
    } catch (...) {
    }
    std::rethrow_exception(failure);
}

void KOVAformDecryptorRenderer::addEntry() {
    manager().addClient();
    // The new client is the last one: with two clients before the add, the count is now 3 and its
    // index 2.
    readSaveAndStart(manager().countOfThread() - 1);
}

// The client is stopped only for the change; readSaveAndStart tries to start it again even when
// the save fails.
void KOVAformDecryptorRenderer::modifyEntry(uint32_t index) {
    // The thread may be judging an answer with the engine that reading the fields replaces.
    manager().stopClient(index);
    readSaveAndStart(index);
}

// Refuses the deletion while a receiver route still names the client. The first such route is
// reported and the search ends there, so a client used by several routes gets one message.
void KOVAformDecryptorRenderer::checkDelete(uint32_t index) {
    // Fetched before the lock below, as clientName takes and releases the same lock itself.
    const COLstring name = clientName(index);
    COLlocker lock(KOVAconfigurationLock());
    ReceiverConfiguration& receiver = configuration().kovaMs().receiver();
    for (uint32_t route = 0; route < receiver.countOfReceiverRoute(); ++route) {
        if (receiver.receiverRoute(route).client().compare(name) == 0) {
            addError("The decryptor \"" + messageValue(name) +
                     "\" cannot be removed.<br>The receiver route \"" +
                     messageValue(receiver.receiverRoute(route).cpaName()) + "\" is currently using it.");
            return;
        }
    }
}

// The client is stopped before it is removed, and the save follows the removal so that the stored
// configuration no longer lists it.
void KOVAformDecryptorRenderer::deleteEntry(uint32_t index) {
    manager().stopClient(index);
    manager().removeClient(index);
    {
        COLlocker lock(KOVAconfigurationLock());
        configuration().save();
    }
    KOVAconfigurationChanged();
}

// An index past the list gives no name instead of an error: with three clients, 2 gives the last
// one's name and 3 gives nullopt.
std::optional<COLstring> KOVAformDecryptorRenderer::entryName(uint32_t index) {
    ClientList& list = configuration().clientList();
    return index < list.countOfClient() ? std::optional<COLstring>(list.client(index).name()) : std::nullopt;
}

// Returns a copy made under the lock, so the caller can go on using the name after a later change
// to the client. The lookup through the manager comes before the lock is taken.
COLstring KOVAformDecryptorRenderer::clientName(uint32_t index) {
    Client* client = manager().thread(index).client();
    COLlocker lock(KOVAconfigurationLock());
    return client->name();
}
