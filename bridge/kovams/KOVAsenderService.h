// KOVAsenderService.h - the controller of KOVA MS's sender.
//
// KOVA MS's sender is a Java program that runs as the Windows service "KOVA MS Client" through
// the service wrapper jdk1.4/bin/client.exe below the executable's directory and reads
// sender/sender.xml. The controller is built over the sender's configuration record (not owned;
// the controller passes its KOVAmsConfiguration's Sender). It makes the sender's directories,
// installs, removes, starts and stops the service (KOVAmsCommand.h), writes one CPA file per
// sender route and the route map, checks the names of sender routes for the route form, and
// gives the path of the sender's daily log for the clean-up thread.
//
// Every operation runs on its caller's thread and blocks it while a command runs. The record is
// read under the configuration lock and copied; no command runs while that lock is held. Start
// and stop share one process object and its output string, so they take turns: the forms may
// stop and start the sender while the service's thread is still starting it.
#pragma once

#include "KOVAmsServiceBase.h"

#include <memory>

class SenderConfiguration;

class KOVAsenderService : public KOVAmsServiceBase {
public:
    /// A controller of the sender that configuration describes; it must outlive the object.
    explicit KOVAsenderService(SenderConfiguration& configuration);
    /// Ends a start or stop command that still runs.
    ~KOVAsenderService() override;
    KOVAsenderService(const KOVAsenderService&) = delete;
    KOVAsenderService& operator=(const KOVAsenderService&) = delete;

    /// Installs the sender, logging "KOVA MS Sender: Installing KOVA MS Sender" first: makes
    /// "sender", then the FileDescriptorDirectory, OutgoingDirectory, AckDirectory,
    /// ProcessedDirectory, IncomingDirectory, LogDirectory, CpaDirectory, SigningCertsDirectory
    /// and TempFilesDirectory below the executable's directory, in this order, with missing
    /// parents; then installs "KOVA MS Client" through client.exe with the Java runtime of
    /// jdk1.4, KOVA MS's service spawner class (an installation setting) and the path of
    /// sender.xml, judged as KOVAmsCommand::install says. The directories stay on failure.
    void senderInstall();
    /// Stops the service (senderStop), then removes it (KOVAmsCommand::uninstall) also when the
    /// stop failed; then throws what failed, both failures in one error (KOVAmsCommand::runEach).
    void senderUninstall();
    /// Starts "KOVA MS Client" with `net` (KOVAmsCommand::start); throws 0x80000500 when the
    /// output says neither that it started nor that it runs already.
    void senderStart();
    /// Stops "KOVA MS Client" with `net` (KOVAmsCommand::stop); throws 0x80000501 with `net`'s
    /// words when it could not. A service that is not running or not installed is no error.
    void senderStop();

    /// Writes one CPA file per sender route, in order, named after its CpaName: the sender's own
    /// party first, the route's receiving party second; then removes the directory's other
    /// ".xml" files. Each file is logged at level 2 ("KOVA MS Sender: Creating
    /// the CPA file: " and the path). Throws at the first failure (see writeCpaFiles).
    void senderWriteCpaFiles();

    /// Logs "KOVA MS Sender: Updating the route map file." and writes the route map, then the
    /// CPA files (senderWriteCpaFiles); with restart, the sender is stopped before the files
    /// are written and started after them. Stops at the first failure. The route form restarts
    /// after a change of a route, not after an addition or a removal.
    void updateRoutes(bool restart);
    /// As updateRoutes(true) after the route oldName was renamed newName: while the sender is
    /// stopped, the descriptors still waiting under oldName are given newName, so that KOVA MS
    /// sends those messages rather than setting them aside for want of their route.
    void updateRenamedRoute(const COLstring& oldName, const COLstring& newName);

    /// Throws (0x80000100) "The name "<name>" is not a unique name." when a sender route has
    /// that CpaName (exact, case-sensitive comparison).
    void checkUniqueName(const COLstring& name);
    /// The same, the route at index (0-based; the one being changed) left out.
    void checkUniqueNameExcept(const COLstring& name, uint32_t index);

    /// out = the executable's directory, the sender's LogDirectory and today's log file name.
    void logFilePath(COLstring& out);

private:
    void updateRoutes(bool restart, const COLstring& oldName, const COLstring& newName);
    /// Gives every descriptor waiting in the FileDescriptorDirectory under oldName the route
    /// newName; a file that is no readable descriptor is left as it is.
    void renameWaitingDescriptors(const COLstring& oldName, const COLstring& newName);

    struct Member;
    std::unique_ptr<Member> pMember;
};
