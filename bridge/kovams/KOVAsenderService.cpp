// KOVAsenderService.cpp - the controller of KOVA MS's sender.
#include "KOVAsenderService.h"

#include "COLlocker.h"
#include "Configuration.h"
#include "FILdirEnumerator.h"
#include "FILutils.h"
#include "KOVAfullPath.h"
#include "KOVAinstallationSettings.h"
#include "KOVAlog.h"
#include "KOVAmsCommand.h"
#include "KOVAsharedConstants.h"
#include "PIPasyncProcess.h"
#include "SenderConfiguration.h"
#include "SenderConfigurationFiles.h"
#include "fileDescriptor.h"

#include <mutex>

// Controls the sender's Windows service and keeps its files on disk in step with the configuration
// record. Installing, writing the CPA files and building the log path copy the values they need
// while KOVAconfigurationLock is held, release it and then work on the copies; the route map is
// written with the lock held. Route changes end in the three-argument updateRoutes, which orders
// the stop, the renaming of waiting descriptors, the two kinds of file and the start. CommandGuard
// is a separate lock that lets one start or stop at a time use the shared process and its output.
struct KOVAsenderService::Member {
    explicit Member(SenderConfiguration& configuration) : pConfiguration(&configuration) {}

    SenderConfiguration* pConfiguration;
    /// Held while a start or stop runs, over the two below.
    std::mutex CommandGuard;
    /// What the last start or stop printed; declared before the process that writes into it.
    COLstring Output;
    // Members are destroyed in reverse order, so the process goes while the string it was given
    // still exists. Swapping the two would leave it holding the address of a destroyed string.
    PIPasyncProcess Process{nullptr, nullptr, &Output};
};

namespace {

/// The sender's service wrapper's install arguments, after the wrapper itself.
COLvector<COLstring> installArguments() {
    // The jvm.dll path is appended below without a separator of its own, so this path has to end
    // with one already.
    const COLstring java = KOVAfullPath(KOVAjdkDirectory, true);
    COLvector<COLstring> arguments;
    // The order matters: the service name and the jvm.dll path follow -install, the class follows
    // -start and the configuration path follows -params. An entry must not be moved away from its
    // switch.
    arguments.push_back("-install");
    arguments.push_back(KOVAsenderServiceName);
    arguments.push_back(java + "jre/bin/server/jvm.dll");
    arguments.push_back("-Djava.class.path=.");
    arguments.push_back("-start");
    arguments.push_back(KOVAinstallationSettings::serviceSpawnerClass());
    arguments.push_back("-params");
    arguments.push_back(KOVAfullPath(KOVAsenderConfigurationFile, false));
    return arguments;
}

} // namespace

KOVAsenderService::KOVAsenderService(SenderConfiguration& configuration)
    : pMember(new Member(configuration)) {}

// Defaulted here and not in the header, because unique_ptr can delete Member only where the struct
// is complete.
KOVAsenderService::~KOVAsenderService() = default;

void KOVAsenderService::senderInstall() {
    KOVAmsCommand::logStep(KOVAsenderLabel, "Installing");
    std::vector<COLstring> directories;
    {
        // The block ends the lock once the directory names are copied, so neither making
        // directories nor the install command holds up other users of the configuration.
        COLlocker lock(KOVAconfigurationLock());
        SenderConfiguration& sender = *pMember->pConfiguration;
        directories = {sender.fileDescriptorDirectory(),
                       sender.outgoingDirectory(),
                       sender.ackDirectory(),
                       sender.processedDirectory(),
                       sender.incomingDirectory(),
                       sender.logDirectory(),
                       sender.cpaDirectory(),
                       sender.signingCertsDirectory(),
                       sender.tempFilesDirectory()};
    }
    // The directories come before the service: if making them throws, the wrapper is not run.
    makeDirectories(KOVAsenderDirectory, directories);
    KOVAmsCommand::install(KOVAsenderLabel, KOVAfullPath(KOVAsenderServiceWrapper, false),
                           installArguments());
}

// Only the stop step takes CommandGuard, inside senderStop. The removal uses neither Process nor
// Output, so it runs without the guard.
void KOVAsenderService::senderUninstall() {
    // The wrapper stops the service itself before it removes it: a failed stop does not keep it.
    KOVAmsCommand::runEach({[this] { senderStop(); },
                            [] {
                                KOVAmsCommand::uninstall(KOVAsenderLabel,
                                                         KOVAfullPath(KOVAsenderServiceWrapper, false),
                                                         KOVAsenderServiceName);
                            }});
}

void KOVAsenderService::senderStart() {
    // Held until the command returns, so a stop from another thread waits its turn. The mutex is
    // not recursive: code that already holds it must not call senderStart or senderStop.
    std::lock_guard<std::mutex> guard(pMember->CommandGuard);
    KOVAmsCommand::start(pMember->Process, pMember->Output, KOVAsenderLabel, KOVAsenderServiceName);
}

void KOVAsenderService::senderStop() {
    std::lock_guard<std::mutex> guard(pMember->CommandGuard);
    KOVAmsCommand::stop(pMember->Process, pMember->Output, KOVAsenderLabel, KOVAsenderServiceName);
}

void KOVAsenderService::senderWriteCpaFiles() {
    COLstring cpaDirectory;
    std::vector<CpaRoute> routes;
    {
        COLlocker lock(KOVAconfigurationLock());
        SenderConfiguration& sender = *pMember->pConfiguration;
        // The sender's own party is the same in each CPA file, so it is built once, under the same
        // lock as the routes, and all files agree on it.
        const CpaParty self{sender.myPartyId(), sender.myDomain(), sender.myPort()};
        for (uint32_t index = 0; index < sender.countOfSenderRoute(); ++index) {
            SenderRoute& route = sender.senderRoute(index);
            routes.push_back({route.cpaName(),
                              self,
                              {route.receiverPartyId(), route.receiverDomain(), route.receiverPort()}});
        }
        cpaDirectory = sender.cpaDirectory();
    }
    // Runs after the lock is released, on the collected routes and directory, so slow file writing
    // does not block the configuration.
    writeCpaFiles(cpaDirectory, "KOVA MS Sender: Creating the CPA file: ", routes);
}

// Passes two equal names, which the three-argument form takes to mean that no route was renamed.
void KOVAsenderService::updateRoutes(bool restart) { updateRoutes(restart, COLstring(), COLstring()); }

void KOVAsenderService::updateRenamedRoute(const COLstring& oldName, const COLstring& newName) {
    // The restart is not optional here: descriptors are renamed only in the restart branch, while
    // the sender is stopped.
    updateRoutes(true, oldName, newName);
}

void KOVAsenderService::updateRoutes(bool restart, const COLstring& oldName, const COLstring& newName) {
    KOVAlog::instance().write(2, "KOVA MS Sender: Updating the route map file.");
    if (restart) {
        // A running sender would meet descriptors whose route the new map no longer holds.
        senderStop();
        // A change that keeps the name, such as "Local" to "Local", needs no pass over the
        // descriptors; "Local" to "Lab" does.
        if (oldName.compare(newName) != 0) {
            renameWaitingDescriptors(oldName, newName);
        }
    }
    {
        // The lock spans the whole write because senderWriteRouteMap is handed the live record,
        // not a copy. The block closes before senderWriteCpaFiles, which takes the lock itself.
        COLlocker lock(KOVAconfigurationLock());
        senderWriteRouteMap(*pMember->pConfiguration);
    }
    senderWriteCpaFiles();
    if (restart) {
        // Reached only when the steps above succeeded; an exception from one of them leaves the
        // sender stopped.
        senderStart();
    }
}

void KOVAsenderService::renameWaitingDescriptors(const COLstring& oldName, const COLstring& newName) {
    COLstring directory;
    {
        COLlocker lock(KOVAconfigurationLock());
        directory = KOVAfullPath(pMember->pConfiguration->fileDescriptorDirectory(), true);
    }
    FILdirEnumerator listing(directory + "*", false);
    COLstring name;
    while (listing.getFile(name)) {
        // A name beginning with "." is a file still being written under a temporary name.
        if (listing.isDirectory() || (name.size() != 0 && name[0] == '.')) {
            continue;
        }
        const COLstring path = directory + name;
        fileDescriptorValues values;
        try {
            values = fileDescriptorRead(path);
        } catch (const COLerror&) {
            continue; // not ours to mend: KOVA MS judges it as before
        }
        // Descriptors of other routes stay untouched. The test also covers a rewritten file that
        // the listing meets again: it now carries newName, which differs from oldName, and is
        // skipped.
        if (values.routeInfo.compare(oldName) != 0) {
            continue;
        }
        // Only the route changes; the other values go back as they were read.
        values.routeInfo = newName;
        KOVAlog::instance().write(2, "KOVA MS Sender: Giving the file descriptor the route " + newName + ": " +
                                         path);
        // Written without the type registry's lock: no record binding waits for the flush.
        fileDescriptorSave(path, values);
    }
}

void KOVAsenderService::checkUniqueName(const COLstring& name) {
    // NoRouteSkipped stands in for an index, so that every route takes part in the comparison.
    checkUniqueNameExcept(name, NoRouteSkipped);
}

void KOVAsenderService::checkUniqueNameExcept(const COLstring& name, uint32_t index) {
    // Held for the whole check, because the lambda reads names from the live record each time it
    // is called.
    COLlocker lock(KOVAconfigurationLock());
    SenderConfiguration& sender = *pMember->pConfiguration;
    // With routes "A", "B" and "C" and index 1, the name "B" passes, since only the route being
    // changed has it, while "C" is refused.
    KOVAmsServiceBase::checkUniqueName(
        name, sender.countOfSenderRoute(),
        [&sender](uint32_t at) { return COLstring(sender.senderRoute(at).cpaName()); }, index);
}

void KOVAsenderService::logFilePath(COLstring& out) {
    COLstring logDirectory;
    {
        COLlocker lock(KOVAconfigurationLock());
        logDirectory = pMember->pConfiguration->logDirectory();
    }
    logFilePathIn(logDirectory, out);
}
