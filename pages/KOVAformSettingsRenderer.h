// KOVAformSettingsRenderer.h - the form that changes under which names and on which port KOVA MS
// sends and receives, and whether it takes public keys from LDAP; KOVA MS is restarted after.
//
//   <?data="kova://editSettings" renderer="KOVAformSettingsRenderer" rendererInfo="settingsForm.tsl"?>
//
// There is one set of settings, so the form only changes: "Action" "Modify" or none, any "Index"
// ignored. Posted fields in the order of their checks, their labels in the messages, and what
// they set (the first four are required):
//
//   "SenderPartyId"     Sender Party ID     the sender's MyPartyId (text)
//   "ReceiverPartyId"   Receiver Party ID   the receiver's MyPartyId (text)
//   "Domain"            Domain              MyDomain of both the sender and the receiver (text)
//   "Port"              Port                the receiver's port, from 1 to 65,535, through
//                                           KOVAmsController::setPort; a changed port must be
//                                           used by no LLP server nor the configuration
//                                           interface, and be open to listening now
//                                           (KOVAportCheck)
//   "LdapKeyRetrieval"  -                   the sender's LdapKeyRetrieval: ticked is "true"
//
// Texts are free of control bytes and at most MaxNameBytes long. A change sets the records, moves
// the port (the controller rewrites Tomcat's server.xml and the service map only when the port
// differs), saves Configuration.xml, then stops and starts KOVA MS, also when nothing changed, so
// that KOVA MS's files and services follow the new settings. Records are changed and the file
// saved under KOVAconfigurationLock(); the controller's operations run without it (they take it
// where they copy records). A failure of the controller or of the save passes out as the error
// page: what was set before it stays in memory, and the file is saved only when the save was
// reached.
#pragma once

#include "KOVAformRenderer.h"

class KOVAformSettingsRenderer : public KOVAformRenderer {
public:
    /// The name the renderer is registered under.
    static constexpr const char* Name = "KOVAformSettingsRenderer";

    /// Nothing to add: does nothing.
    void readAndCheckAdd() override;
    /// The field checks above; the index is not used.
    void readAndCheckModify(uint32_t index) override;
    /// Nothing to add: does nothing.
    void addEntry() override;
    /// Sets the records, moves the port, saves and restarts KOVA MS (see above); the index is
    /// not used.
    void modifyEntry(uint32_t index) override;
    /// Nothing to delete: does nothing.
    void deleteEntry(uint32_t index) override;
    /// "kovams.html?tabMode=3".
    COLstring returnUrl() override;
    /// True: a submitted form that names no entry changes the one there is.
    bool editsOneEntry() const override;

    /// A new form; the registry's creator.
    static TEMrenderer* create();
};
