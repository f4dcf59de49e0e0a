// KOVAformReceiverRenderer.h - the form that adds, changes and deletes KOVA MS's receiver routes:
// the sending parties from which KOVA MS receives, and the client ("Decryptor") that delivers
// what arrives on each.
//
//   <?data="kova://editReceiverRoute" renderer="KOVAformReceiverRenderer"
//   rendererInfo="receiverRouteForm.tsl"?>
//
// Before the dispatch of KOVAformRenderer, render publishes the clients as the path global
// "KOVAdecryptorList": a copy taken under the configuration lock that holds their names only,
// for the template's choice of "Decryptor".
//
// Posted fields in the order of their checks, their labels in the messages, and what they set of
// the ReceiverRoute:
//
//   "CpaName"        Name              CpaName: required, at most MaxNameBytes, and a name that
//                                      KOVAmsServiceBase::checkName lets through (it names the
//                                      route's CPA file)
//   "SenderPartyId"  Sender Party ID   SenderPartyId: required, at most MaxNameBytes
//   "SenderDomain"   Sender Domain     SenderDomain: required, at most MaxNameBytes
//   "SenderPort"     Sender Port       SenderPort, from 1 to 65,535
//   "Decryptor"      Decryptor         Client: the name of a client, compared as
//                                      KOVAformRenderer::sameName compares (a browser posts a
//                                      line break of the option as CR LF); the client's stored
//                                      name is what the route keeps. A name that no client has
//                                      fails checkText's control-byte check, else "The Decryptor
//                                      "<name>" does not exist."
//
// The name's uniqueness (KOVAreceiverService::checkUniqueName, or checkUniqueNameExcept on a
// change) is checked first; a failing check of the receiver service is quoted after "<b>Name</b>:
// " and the other fields are checked all the same. No field may hold a control byte, but for a
// "Decryptor" that names a stored client.
//
// Records are read and changed and Configuration.xml saved under KOVAconfigurationLock(); the
// receiver's route files are rewritten in between (KOVAreceiverService::updateRoutes) without it,
// as it runs KOVA MS's commands. An add or a delete rewrites the CPA files only; a change
// also stops and starts the receiver. A failure there passes out before the save, and the change
// stays in memory until the next save. An index past the routes is refused before anything
// changes.
#pragma once

#include "KOVAformRenderer.h"

class ReceiverRoute;

class KOVAformReceiverRenderer : public KOVAformRenderer {
public:
    /// The name the renderer is registered under.
    static constexpr const char* Name = "KOVAformReceiverRenderer";
    /// The path global of the clients' names.
    static constexpr const char* DecryptorListGlobal = "KOVAdecryptorList";
    /// The message of an add form asked for while there is no client.
    static const char* const NoDecryptorText;

    /// Nothing published yet.
    KOVAformReceiverRenderer();
    /// The published copy goes; the global then finds nothing.
    ~KOVAformReceiverRenderer() override;

    /// Publishes "KOVAdecryptorList", then runs the form's dispatch.
    void render(COLostream& output) override;

    /// NoDecryptorText while the configuration has no client.
    void prepareAdd() override;
    /// The unique name among all receiver routes, then the field checks.
    void readAndCheckAdd() override;
    /// Fails the list's precondition for an index past the routes; then the unique name among
    /// the other routes and the field checks.
    void readAndCheckModify(uint32_t index) override;
    /// Appends a route, reads the fields into it, rewrites the CPA files, then saves.
    void addEntry() override;
    /// Reads the fields into the route, rewrites the CPA files and restarts the receiver, then
    /// saves.
    void modifyEntry(uint32_t index) override;
    /// Removes the route (the list's precondition refuses an index past it), rewrites the CPA
    /// files, then saves.
    void deleteEntry(uint32_t index) override;
    /// The CpaName of the route at the index.
    std::optional<COLstring> entryName(uint32_t index) override;
    /// "dashboard.html?tabMode=0".
    COLstring returnUrl() override;

    /// A new form; the registry's creator.
    static TEMrenderer* create();

private:
    /// The field checks, after the unique name; keeps the stored name of the client chosen.
    void checkFields();
    /// Reads the posted fields into the route, and the client's stored name that checkFields
    /// found; under the configuration lock.
    void readFields(ReceiverRoute& route);
    /// Has the routes rewritten (restarting the receiver with restart), then saves.
    void updateAndSave(bool restart);

    struct Member;
    std::unique_ptr<Member> pMember;
};
