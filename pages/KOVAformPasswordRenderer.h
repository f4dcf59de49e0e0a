// KOVAformPasswordRenderer.h - the password form: changes KOVA MS's password.
//
//   <?renderer="KOVAformPasswordRenderer" rendererInfo="passwordForm.tsl"?>
//
// The form edits one setting, so it only changes: "Action" "Modify" or none, any "Index" ignored.
// Posted fields and their labels in the messages:
//
//   "ExistingPassword"    Current Password        KOVA MS's password now
//   "NewPassword"         New Password            the password wanted
//   "NewPasswordConfirm"  Confirm New Password    the same again
//
// The checks, in order: the current password (checkCurrentPassword: "The password is not
// valid." when it breaks the password rules or holds a control byte, and then it is not tried;
// else "The password is not correct." when it is not KOVA MS's); "The new password matches the
// current password." when all three are equal; "<b>New Password</b> and <b>Confirm New
// Password</b> do not match." when the new two differ; the control-byte message for the new
// password; then each password rule that the new password breaks, in the controller's order.
//
// A change runs KOVAmsController::changePassword (KOVA MS stopped, its password file enciphered
// again, a new key and seed, KOVA MS started) without the configuration lock, then saves
// Configuration.xml under it. A failure of the controller passes out as the error page, and the
// form saves nothing. The passwords are never shown: the template has no value for them and no
// message quotes them. Runs on the web server's worker.
#pragma once

#include "KOVAformRenderer.h"

class KOVAformPasswordRenderer : public KOVAformRenderer {
public:
    /// The name pages use for it.
    static constexpr const char* Name = "KOVAformPasswordRenderer";

    /// Changes KOVA MS's password to the posted new one, then saves the configuration.
    void modifyEntry(uint32_t index) override;
    /// The checks above.
    void readAndCheckModify(uint32_t index) override;
    /// "kovams.html?tabMode=3".
    COLstring returnUrl() override;
    /// True: a submitted form that names no entry changes the one there is.
    bool editsOneEntry() const override;

    /// Nothing: the form only changes.
    void addEntry() override;
    void deleteEntry(uint32_t index) override;
    void readAndCheckAdd() override;

    /// Adds to form "<b>", label, "</b>: The password is not valid." when password breaks
    /// KOVA MS's password rules or holds a byte below 0x20 or 0x7F (KOVA MS's tools would read
    /// it as more than one answer), and then asks nothing more; otherwise "... The password is
    /// not correct." when it is not KOVA MS's password (the cipher tool runs). True when it is.
    static bool checkCurrentPassword(KOVAformRenderer& form, const COLstring& label,
                                     const COLstring& password);
    /// Whether text holds a byte below 0x20 or 0x7F.
    static bool hasControlByte(const COLstring& text);

    /// A new KOVAformPasswordRenderer; its registry creator.
    static TEMrenderer* create();
};
