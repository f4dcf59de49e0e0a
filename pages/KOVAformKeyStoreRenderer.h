// KOVAformKeyStoreRenderer.h - the key store form: installs a key store for KOVA MS, or gives it
// back its placeholder key store.
//
//   <?data="kova://editKeyStore" renderer="KOVAformKeyStoreRenderer" rendererInfo="keyStoreForm.tsl"?>
//
// The form edits one setting, so it only changes: "Action" "Modify" or none, any "Index" ignored.
// Posted fields and their labels in the messages:
//
//   "ExistingPassword"  Current KOVA MS Password  KOVA MS's password
//   "ValidKeyStore"     -                         "true": install the file below; anything else:
//                                                 the placeholder, the two fields below ignored
//   "KeyStore"          Key Store File            path of the key store to copy, as given
//   "KeyStorePassword"  Key Store Password        that key store's password
//
// The checks, in order: the current password (KOVAformPasswordRenderer::checkCurrentPassword,
// with this form's label); then, with "ValidKeyStore" "true", the path (free of control bytes;
// "The file cannot be found." when it names no regular file, a directory included; "The file
// cannot be used as a key store." when its name is one of KOVA MS's files in "common", by the
// controller's own rule, KOVAmsController::checkKeyStoreSource) and the key store's password
// (free of control bytes). All of them run before KOVA MS is stopped.
//
// A change runs KOVAmsController::changeKeyStore (KOVA MS stopped, the password file given the
// key store's password, the key store copied into "common" or the placeholder written, KOVA MS
// started) without the configuration lock, then saves Configuration.xml under it. A failure of
// the controller passes out as the error page, and the form saves nothing. The passwords are
// never shown. Runs on the web server's worker.
#pragma once

#include "KOVAformRenderer.h"

class KOVAformKeyStoreRenderer : public KOVAformRenderer {
public:
    /// The name pages use for it.
    static constexpr const char* Name = "KOVAformKeyStoreRenderer";

    /// Installs the posted key store or the placeholder, then saves the configuration.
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

    /// A new KOVAformKeyStoreRenderer; its registry creator.
    static TEMrenderer* create();

private:
    /// Whether the posted "ValidKeyStore" asks for a key store of the user's.
    bool userKeyStore();
};
