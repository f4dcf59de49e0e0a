// KOVAformPasswordRenderer.cpp - the password form: changes KOVA MS's password.
#include "KOVAformPasswordRenderer.h"

#include "COLlocker.h"
#include "COLvector.h"
#include "Configuration.h"
#include "KOVAmsController.h"
#include "KOVAservice.h"

namespace {

// The posted fields.
const char* const ExistingPasswordField = "ExistingPassword";
const char* const NewPasswordField = "NewPassword";
const char* const NewPasswordConfirmField = "NewPasswordConfirm";

const char* const NewPasswordLabel = "New Password";

KOVAmsController& controller() { return KOVAservice::instance().kovaMsController(); }

} // namespace

TEMrenderer* KOVAformPasswordRenderer::create() { return new KOVAformPasswordRenderer; }

COLstring KOVAformPasswordRenderer::returnUrl() { return "kovams.html?tabMode=3"; }

bool KOVAformPasswordRenderer::editsOneEntry() const { return true; }

void KOVAformPasswordRenderer::addEntry() {}

void KOVAformPasswordRenderer::deleteEntry(uint32_t) {}

void KOVAformPasswordRenderer::readAndCheckAdd() {}

// Refuses the bytes 0x00 to 0x1F and 0x7F, so a tab (0x09) counts while a space (0x20) does not.
bool KOVAformPasswordRenderer::hasControlByte(const COLstring& text) {
    for (uint32_t i = 0; i < text.size(); ++i) {
        // Without the cast, a platform with signed char would read a UTF-8 byte such as 0xC3 as
        // -61, which is below 0x20, and refuse accented letters.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

// Adds its message to the form passed in, under that form's own label, which lets the key store
// form share it. At most one message is added, and the result tells whether the password was
// accepted.
bool KOVAformPasswordRenderer::checkCurrentPassword(KOVAformRenderer& form, const COLstring& label,
                                                    const COLstring& password) {
    // Receives the broken rules only because the call needs somewhere to put them; the user sees
    // one general message instead.
    COLvector<COLstring> unshown;
    if (hasControlByte(password) || !controller().checkPasswordRules(password, unshown)) {
        form.addError(fieldMessage(label, "The password is not valid."));
        return false;
    }
    // Reached only by a password that is free of control bytes and meets the rules.
    if (!controller().isPasswordCorrect(password)) {
        form.addError(fieldMessage(label, "The password is not correct."));
        return false;
    }
    return true;
}

void KOVAformPasswordRenderer::readAndCheckModify(uint32_t) {
    const COLstring& existing = postValue(ExistingPasswordField);
    const COLstring& password = postValue(NewPasswordField);
    const COLstring& confirmation = postValue(NewPasswordConfirmField);
    checkCurrentPassword(*this, "Current Password", existing);
    // The two comparisons below exclude each other. With the current password typed as the new one
    // but a different confirmation, only the mismatch is reported; the match with the current
    // password is reported once both entries agree.
    const bool confirmed = password.compare(confirmation) == 0;
    if (confirmed && password.compare(existing) == 0) {
        addError(fieldMessage(NewPasswordLabel, "The new password matches the current password."));
    }
    if (!confirmed) {
        addError("<b>New Password</b> and <b>Confirm New Password</b> do not match.");
    }
    checkText(NewPasswordLabel, password);
    COLvector<COLstring> broken;
    // The result is not needed, because the vector carries the texts of the broken rules. Each
    // becomes its own message, so the user can mend them all in one go.
    controller().checkPasswordRules(password, broken);
    for (uint32_t rule = 0; rule < broken.size(); ++rule) {
        addError(fieldMessage(NewPasswordLabel, broken[rule]));
    }
}

void KOVAformPasswordRenderer::modifyEntry(uint32_t) {
    // Comes before the save, so a failure here passes out with nothing saved or announced. The
    // configuration lock is not held during the call.
    controller().changePassword(postValue(ExistingPasswordField), postValue(NewPasswordField));
    {
        COLlocker lock(KOVAconfigurationLock());
        KOVAservice::instance().configuration().save();
    }
    KOVAconfigurationChanged();
}
