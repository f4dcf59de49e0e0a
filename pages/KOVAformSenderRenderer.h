// KOVAformSenderRenderer.h - the sender route form: adds, changes and deletes the routes through
// which KOVA MS's sender carries the LLP servers' messages.
//
//   <?data="kova://editSenderRoute" renderer="KOVAformSenderRenderer" rendererInfo="senderRouteForm.tsl"?>
//
// Posted fields in the order of their checks, their labels in the messages, and what they set of
// the SenderRoute (all required):
//
//   "CpaName"              Name                CpaName (text, at most MaxNameBytes)
//   "ReceiverPartyId"      Receiver Party ID   ReceiverPartyId (text, at most MaxNameBytes)
//   "ReceiverHostAddress"  Receiver Domain     ReceiverDomain (text: a host name or address)
//   "ReceiverPort"         Receiver Port       ReceiverPort, from 1 to 65,535
//
// The checks, in order: the name is unique among the routes (KOVAsenderService::checkUniqueName,
// or checkUniqueNameExcept on a change), then the fields above, the name also through the
// sender's name check (no \ / : * ? " < > | or full stop); another part's error is quoted
// through messageValue and the checks go on. No field may hold a control byte.
//
// Reading the fields into a route first gives every server whose Route is the route's old name
// the new one; a new route's old name is empty, so it takes over every server that has no route.
// The servers are not restarted: each reads its Route for every message it takes. After the
// records change, the sender's route map and CPA files are rewritten (KOVAsenderService::
// updateRoutes), the sender restarted after a change but not after an add or a delete (a renamed
// route's waiting messages carried over to its new name meanwhile), and only then
// Configuration.xml saved: an error there passes out with the change kept in memory,
// unsaved. Records are read and changed, and the file saved, under KOVAconfigurationLock();
// updateRoutes runs without it. An index without a route is refused before anything changes.
// Runs on the web server's worker.
#pragma once

#include "KOVAformRenderer.h"

class SenderRoute;

class KOVAformSenderRenderer : public KOVAformRenderer {
public:
    /// The name pages use for it.
    static constexpr const char* Name = "KOVAformSenderRenderer";

    /// Appends a route, reads the fields into it, rewrites the sender's routes and saves.
    void addEntry() override;
    /// Reads the fields into the route, rewrites the routes, restarts the sender and saves.
    void modifyEntry(uint32_t index) override;
    /// Removes the route, rewrites the routes and saves.
    void deleteEntry(uint32_t index) override;
    /// The CpaName of the route at the index.
    std::optional<COLstring> entryName(uint32_t index) override;
    /// The unique-name check, then the field checks.
    void readAndCheckAdd() override;
    /// The route at the index must exist; then as readAndCheckAdd, ignoring that route's name.
    void readAndCheckModify(uint32_t index) override;
    /// Refuses the route that a server uses: "The route "<CpaName>" cannot be removed.<br>The
    /// encryptor "<Name>" is currently using it.", for the first such server. The route at the
    /// index must exist.
    void checkDelete(uint32_t index) override;
    /// "dashboard.html?tabMode=0".
    COLstring returnUrl() override;

    /// A new KOVAformSenderRenderer; its registry creator.
    static TEMrenderer* create();

private:
    /// The field checks shared by add and change.
    void checkFields();
    /// Gives the servers of the route's old name the posted name, then sets the route from the
    /// posted fields; under the configuration lock.
    void readFields(SenderRoute& route);
    /// Has the sender's routes rewritten (restarted with restart, the messages waiting under
    /// renamedFrom carried over to renamedTo), then saves the configuration.
    void updateAndSave(bool restart, const COLstring& renamedFrom = COLstring(),
                       const COLstring& renamedTo = COLstring());
};
