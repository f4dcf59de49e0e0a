// KOVAformSettingsRenderer.cpp - the form of KOVA MS's party ids, domain, port and LDAP flag.
#include "KOVAformSettingsRenderer.h"

#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAmsController.h"
#include "KOVAportCheck.h"
#include "KOVAservice.h"
#include "ReceiverConfiguration.h"
#include "SenderConfiguration.h"

namespace {

// The posted fields.
const char* const SenderPartyIdField = "SenderPartyId";
const char* const ReceiverPartyIdField = "ReceiverPartyId";
const char* const DomainField = "Domain";
const char* const PortField = "Port";
const char* const LdapKeyRetrievalField = "LdapKeyRetrieval";

} // namespace

TEMrenderer* KOVAformSettingsRenderer::create() { return new KOVAformSettingsRenderer; }

COLstring KOVAformSettingsRenderer::returnUrl() { return "kovams.html?tabMode=3"; }

bool KOVAformSettingsRenderer::editsOneEntry() const { return true; }

void KOVAformSettingsRenderer::readAndCheckAdd() {}

void KOVAformSettingsRenderer::addEntry() {}

void KOVAformSettingsRenderer::deleteEntry(uint32_t) {}

void KOVAformSettingsRenderer::readAndCheckModify(uint32_t) {
    struct TextField {
        const char* posted;
        const char* label;
    };
    // The table order is the order of the messages. The three texts share the same rules, so
    // another such field needs only a row here and its setter in modifyEntry.
    const TextField texts[] = {{SenderPartyIdField, "Sender Party ID"},
                               {ReceiverPartyIdField, "Receiver Party ID"},
                               {DomainField, "Domain"}};
    for (const TextField& field : texts) {
        const COLstring& value = postValue(field.posted);
        if (checkRequired(field.label, value)) {
            checkText(field.label, value, MaxNameBytes);
        }
    }
    // The port is converted only once checkPort has accepted it, so the number compared below is
    // in range.
    if (checkPort("Port", postValue(PortField))) {
        const uint32_t port = readUnsigned(postValue(PortField));
        bool changed = true;
        {
            COLlocker lock(KOVAconfigurationLock());
            // The lock covers only this comparison and is released before the port is tried. With
            // the receiver on 5000, posting 5000 skips the check below, while posting 5001 goes
            // through it.
            changed = KOVAservice::instance().configuration().kovaMs().receiver().myPort() != port;
        }
        // The receiver's current port is its own, taken or not.
        if (changed) {
            // The answer is a text: empty means the port can be used, otherwise it is the reason
            // shown beside the label.
            const COLstring refusal =
                KOVAportCheck::refusal(port, KOVAportCheck::NoServer, KOVAportCheck::NotReceiver, true);
            if (refusal.size() != 0) {
                addError(fieldMessage("Port", refusal));
            }
        }
    }
}

void KOVAformSettingsRenderer::modifyEntry(uint32_t) {
    KOVAservice& service = KOVAservice::instance();
    {
        COLlocker lock(KOVAconfigurationLock());
        KOVAmsConfiguration& kovaMs = service.configuration().kovaMs();
        // One posted domain goes to both the sender and the receiver, which keeps the two equal.
        const COLstring& domain = postValue(DomainField);
        kovaMs.sender().setMyPartyId(postValue(SenderPartyIdField));
        kovaMs.sender().setMyDomain(domain);
        kovaMs.receiver().setMyPartyId(postValue(ReceiverPartyIdField));
        kovaMs.receiver().setMyDomain(domain);
        // A browser posts nothing for an unticked box, so anything but "true", a missing field
        // included, switches the flag off.
        kovaMs.sender().setLdapKeyRetrieval(postValue(LdapKeyRetrievalField).compare("true") == 0);
    }
    KOVAmsController& controller = service.kovaMsController();
    // Called after the block above has released the lock, because the controller takes it itself,
    // and before the save, so that the file written below holds the new port.
    controller.setPort(readUnsigned(postValue(PortField)));
    {
        COLlocker lock(KOVAconfigurationLock());
        service.configuration().save();
    }
    // Reached only when setPort and the save have both returned; an exception from either also
    // skips the stop and start below.
    KOVAconfigurationChanged();
    // Also when nothing changed: the restart is what makes KOVA MS read its files again.
    controller.stop();
    controller.start();
}
