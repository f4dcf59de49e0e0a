// KOVAformKeyStoreRenderer.cpp - the key store form: installs a key store for KOVA MS.
#include "KOVAformKeyStoreRenderer.h"

#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAformPasswordRenderer.h"
#include "KOVAmsController.h"
#include "KOVAservice.h"

namespace {

// The posted fields.
const char* const ExistingPasswordField = "ExistingPassword";
// Compared with the exact text "true"; any other value selects the placeholder key store.
const char* const ValidKeyStoreField = "ValidKeyStore";
const char* const KeyStoreField = "KeyStore";
const char* const KeyStorePasswordField = "KeyStorePassword";

const char* const KeyStoreLabel = "Key Store File";

KOVAmsController& controller() { return KOVAservice::instance().kovaMsController(); }

} // namespace

TEMrenderer* KOVAformKeyStoreRenderer::create() { return new KOVAformKeyStoreRenderer; }

COLstring KOVAformKeyStoreRenderer::returnUrl() { return "kovams.html?tabMode=3"; }

bool KOVAformKeyStoreRenderer::editsOneEntry() const { return true; }

void KOVAformKeyStoreRenderer::addEntry() {}

void KOVAformKeyStoreRenderer::deleteEntry(uint32_t) {}

void KOVAformKeyStoreRenderer::readAndCheckAdd() {}

// Used by both the checks and the change, so the two agree on whether the path and its password
// matter.
bool KOVAformKeyStoreRenderer::userKeyStore() { return postValue(ValidKeyStoreField).compare("true") == 0; }

void KOVAformKeyStoreRenderer::readAndCheckModify(uint32_t) {
    // The result is ignored on purpose of reporting: a wrong password has already added its
    // message, and the key store fields are still checked so that their faults appear on the same
    // page.
    KOVAformPasswordRenderer::checkCurrentPassword(*this, "Current KOVA MS Password",
                                                   postValue(ExistingPasswordField));
    // The placeholder needs neither a path nor a password, so leftovers in those fields must not
    // block the change.
    if (!userKeyStore()) {
        return;
    }
    // Refused here rather than by the copy, which comes only after KOVA MS has been stopped.
    const COLstring& path = postValue(KeyStoreField);
    // A path with a control byte is refused here and does not reach the file test.
    if (checkText(KeyStoreLabel, path)) {
        switch (controller().checkKeyStoreSource(path)) {
        case KOVAmsController::KeyStoreSource::NotAFile:
            addError(fieldMessage(KeyStoreLabel, "The file cannot be found."));
            break;
        case KOVAmsController::KeyStoreSource::Reserved:
            addError(fieldMessage(KeyStoreLabel, "The file cannot be used as a key store."));
            break;
        case KOVAmsController::KeyStoreSource::Usable:
            break;
        }
    }
    checkText("Key Store Password", postValue(KeyStorePasswordField));
}

void KOVAformKeyStoreRenderer::modifyEntry(uint32_t) {
    // Runs without the configuration lock because it stops and starts KOVA MS. If it throws, the
    // save and the notification below are skipped. The current password is passed along as well as
    // the new key store's.
    controller().changeKeyStore(userKeyStore(), postValue(KeyStoreField), postValue(KeyStorePasswordField),
                                postValue(ExistingPasswordField));
    {
        // The inner scope releases the lock before the change is announced.
        COLlocker lock(KOVAconfigurationLock());
        KOVAservice::instance().configuration().save();
    }
    KOVAconfigurationChanged();
}
