// KOVAformDecryptorRenderer.h - the client form: adds, changes and deletes the LLP clients
// ("Decryptors" on the pages), each with its delivery thread.
//
//   <?data="kova://editDecryptor" renderer="KOVAformDecryptorRenderer" rendererInfo="decryptorForm.tsl"?>
//
// Posted fields in the order of their checks, their labels in the messages, and what they set of
// the Client (the first seven are required; integers are decimal and below 2^32):
//
//   "Name"                 Name                       Name (text)
//   "HostAddress"          Host Address               HostAddress (text)
//   "HostPort"             Host Port                  HostPort, from 1 to 65,535
//   "PollTime"             Poll Time                  PollTime
//   "ConnectionTimeOut"    Connection Time Out        ConnectionTimeOut
//   "AckTimeOut"           ACK Time Out               AckTimeOut
//   "RetryCount"           Retry Count                RetryCount
//   "UseQsdFile"           -                          AckVerification's type: an AckEngineQsd for
//                                                     "AckEngineQsd", an AckEngineNoQsd otherwise
//   "VerificationMode"     ACK Verification Mode      the engine's VerificationMode (its leading
//                                                     digits; 0 when it has none)
//   "VerificationQsdFile"  ACK Verification QSD File  VerificationQsdFileName (AckEngineQsd only)
//
// The checks, in order: the name is unique (KOVAclientManager::checkUniqueName, or
// checkUniqueNameExcept on a change; its error quoted), then the fields in the order above, every
// text free of control bytes and the name at most MaxNameBytes. The mode and the file are checked
// only with "AckEngineQsd": the mode is required (its digits are not checked), and a mode other
// than 0 demands a QSD file that the engine would load (KOVAformRenderer::checkQsdFile: "File
// cannot be found.", or "File is larger than 1 MiB.").
//
// Reading the fields into a client first gives every receiver route whose Client is the
// client's old name the new one; a new client's old name is empty, so it takes over the routes
// that name no client. Changes and deletes stop the client's delivery thread before they touch
// its record (the thread uses the record's engine), and the thread is started again after the
// save, also when the save failed; that error then passes out. Records are read and changed,
// and Configuration.xml saved, under KOVAconfigurationLock(), which is never held while a thread
// stops or starts. An index without a client is refused before anything changes (the manager's
// "There is no client at index" error, the error page). Runs on the web server's worker.
#pragma once

#include "KOVAformRenderer.h"

class Client;

class KOVAformDecryptorRenderer : public KOVAformRenderer {
public:
    /// The name pages use for it.
    static constexpr const char* Name = "KOVAformDecryptorRenderer";

    /// Appends a client with its thread, reads the fields into it, saves and starts the thread.
    void addEntry() override;
    /// Stops the client's thread, reads the fields into the client, saves, and starts the thread.
    void modifyEntry(uint32_t index) override;
    /// Stops the client's thread, removes it and the client, then saves.
    void deleteEntry(uint32_t index) override;
    /// The Name of the client at the index.
    std::optional<COLstring> entryName(uint32_t index) override;
    /// The unique-name check, then the field checks.
    void readAndCheckAdd() override;
    /// The client at the index must exist; then as readAndCheckAdd, ignoring that client's name.
    void readAndCheckModify(uint32_t index) override;
    /// Refuses the client that a receiver route names: "The decryptor "<name>" cannot be
    /// removed.<br>The receiver route "<CpaName>" is currently using it.", for the first such
    /// route.
    void checkDelete(uint32_t index) override;
    /// "dashboard.html?tabMode=0".
    COLstring returnUrl() override;

    /// A new KOVAformDecryptorRenderer; its registry creator.
    static TEMrenderer* create();

private:
    /// The field checks shared by add and change.
    void checkFields();
    /// Sets the client and the receiver routes that name it from the posted fields; under the
    /// configuration lock.
    void readFields(Client& client);
    /// The name of the client at the index; the manager's error when there is none.
    COLstring clientName(uint32_t index);
    /// Saves the configuration after reading the fields into the client (with the lock held),
    /// then starts the thread (without it); an error of the reading or the save passes out after
    /// the start, which runs all the same.
    void readSaveAndStart(uint32_t index);
};
