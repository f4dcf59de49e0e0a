// KOVAservice.cpp - the service object.
#include "KOVAservice.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "COLsinkStandardOut.h"
#include "FILutils.h"
#include "KOVAerrorMailer.h"
#include "KOVAleftoverFiles.h"
#include "KOVAlog.h"
#include "KOVAmsFileText.h"
#include "KOVAreceiverService.h"
#include "KOVAservicePrivate.h"
#include "KOVAsharedConstants.h"
#include "NETsocketDispatcher.h"
#include "TREnamespace.h"
#include "TSLtemplateCache.h"
#include "registerDataTypes.h"

#include <atomic>

namespace {

std::atomic<KOVAservice*> TheService{nullptr};

// The receiver's port as KOVA MS ships it; the installation moves Tomcat's connector from there.
const unsigned int ShippedReceiverPort = 8080;
// The service's run waits for the stop in steps of one day.
const uint32_t StopWaitStep = 86400000;

// Written on standard output once the start's last step has returned.
const char* const StartedLine = "Service: Running.";

const char* const InitializingError = "Service: Error while initializing:";
const char* const RunningError = "Service: Error while running:";

COLstring executableDirectory() {
    COLstring directory;
    FILgetExecutableFileDirectory(directory);
    FILaddPathSeparator(directory);
    return directory;
}

// Runs one step of a shutdown: after a failure its error is logged and the shutdown goes on.
template <class Step>
void shutDownStep(bool orderly, const char* prefix, Step step) {
    if (orderly) {
        step();
        return;
    }
    try {
        step();
    } catch (const COLerror& error) {
        KOVAlog::instance().write(1, COLstring(prefix) + "\n" + error.Description());
    } catch (...) {
        KOVAlog::instance().write(1, COLstring(prefix) + "\nAn unexpected error.");
    }
}

// A value given to --install goes into KOVA MS's files, one element a line: one that they cannot
// carry is refused in the words of the command line it came from, before anything is written.
void checkInstallArgument(const char* what, const COLstring& value) {
    COLstring reason = "KOVA MS's files cannot carry a line break.";
    if (!KOVAmsFileText::holdsLineBreak(value)) {
        try {
            KOVAmsFileText().text(value);
            return;
        } catch (const COLerror& error) {
            reason = error.Description();
        }
    }
    throw COLerror(COLstring("The ") + what + " given to kova --install cannot be used: " + reason +
                       " Run kova --install again with another one.",
                   0x80000100);
}

} // namespace

KOVAservice::KOVAservice() : SDMserver(KOVAserviceName) {
    registerDataTypes();
    TheService = this;
    pMember = std::make_unique<KOVAservicePrivate>();
    setStop(&pMember->StopEvent);
    // The servers, the clients and KOVA MS start in onRun: the service manager learns that the
    // service runs only once they have.
    setStartEndsInRun();
}

KOVAservice::~KOVAservice() {
    setStop(nullptr);
    if (pMember->Started.HandlerRegistered) {
        NETsocketDispatcher::instance().setExceptionHandler(nullptr);
    }
    TheService = nullptr;
    pMember.reset();
    TREnamespace::shutdown();
    // Whatever was copied of the configuration, types included, is gone with it.
    KOVAconfigurationChanged();
}

KOVAservice& KOVAservice::instance() { return *TheService.load(); }

KOVAservice* KOVAservice::existingInstance() { return TheService.load(); }

Configuration& KOVAservice::configuration() { return pMember->Holder.Record; }

KOVAclientManager& KOVAservice::clientManager() { return pMember->ClientManager; }

KOVAserverManager& KOVAservice::serverManager() { return pMember->ServerManager; }

uint16_t KOVAservice::webServerPort() {
    return pMember->WebServer && pMember->WebServer->isListening() ? pMember->WebServer->port() : 0;
}

KOVAmsController& KOVAservice::kovaMsController() { return pMember->KovaMsController; }

COLstring KOVAservice::configurationPath() { return executableDirectory() + KOVAconfigurationFileName; }

void KOVAservice::applyLogLevel() {
    int32_t level;
    {
        COLlocker lock(KOVAconfigurationLock());
        level = static_cast<int32_t>(configuration().logLevel());
    }
    KOVAlog::instance().setLevel(level);
}

void KOVAservice::onInit(bool asService) {
    guarded(InitializingError, "Service: Unhandled exception while initializing.",
            [this, asService] { initialize(asService); });
}

void KOVAservice::initialize(bool asService) {
    AsService = asService;
    const COLstring directory = executableDirectory();
    setLogSink(asService ? pMember->LogStream.sink() : COLcerr.sink(), false);
    const COLstring path = directory + KOVAconfigurationFileName;
    if (!FILfileExists(path)) {
        COLstring text = "The configuration file " + KOVAconfigurationFileName + " could not be found.";
        throw COLerror(text, __LINE__, __FILE__, 0x80000100);
    }
    NETsocketDispatcher::instance().setExceptionHandler(&pMember->SocketErrorHandler);
    pMember->Started.HandlerRegistered = true;
    {
        COLlocker lock(KOVAconfigurationLock());
        configuration().setPath(path);
        configuration().load();
        pMember->Started.ConfigurationLoaded = true;
    }
    KOVAconfigurationChanged();
    applyLogLevel();
    {
        COLlocker lock(KOVAconfigurationLock());
        configuration().errorMailer().setCountOfErrorEmail(0);
    }
    KOVAlog& log = KOVAlog::instance();
    log.write(2, "Service: Read the configuration file " + path);
    log.write(2, "Service: Initializing!");
    // A configuration that KOVA MS's files cannot carry (a route's name holding a line break)
    // ends the start before anything of KOVA MS's is touched.
    pMember->KovaMsController.checkFiles();
    // Before the servers listen and before the clean-up and KOVA MS look at these directories.
    KOVAclearLeftoverFiles(configuration());
    pMember->KovaMsController.updateFiles();
    startWebServer(directory);
    pMember->CleanUpThread.start();
    pMember->Started.CleanUpStarted = true;
    log.write(2, "Service: Initialized!");
}

void KOVAservice::startWebServer(const COLstring& directory) {
    if (!pMember->WebServer) {
        pMember->WebServer = std::make_unique<TEMwebServer>(false);
    }
    const COLstring path = directory + KOVAwebServerConfigurationFileName;
    if (!FILfileExists(path)) {
        KOVAlog::instance().write(
            1, "Service: Web server not started.  Cannot locate the web server configuration file: " + path);
        return;
    }
    KOVAlog::instance().write(2, "Service: Starting the web server using the web server configuration file " +
                                     path);
    pMember->Started.WebServerStarted = true;
    pMember->WebServer->start(path, directory);
}

void KOVAservice::onRun() {
    guarded(RunningError, "Service: Unhandled exception while running.", [this] { run(); });
}

void KOVAservice::run() {
    KOVAlog& log = KOVAlog::instance();
    log.write(2, "Service: Started!");
    pMember->Started.ServersStarted = true;
    pMember->ServerManager.startAll();
    pMember->Started.ClientsStarted = true;
    pMember->ClientManager.startAll();
    pMember->Started.KovaMsStartEntered = true;
    pMember->KovaMsController.start();
    {
        // Whatever the log level, a supervisor reading standard output learns that the start is
        // over. A stream of its own: in the console, Ctrl+C's handler writes there too.
        COLsinkStandardOut sink;
        COLostream out(sink);
        out << StartedLine << newline << flush;
    }
    reportStarted();
    while (!pMember->StopEvent.wait(StopWaitStep)) {
    }
    shutDown(true, RunningError);
    log.write(2, "Service: Stopped!");
}

void KOVAservice::shutDown(bool orderly, const char* prefix) {
    KOVAservicePrivate::Progress& started = pMember->Started;
    if (started.WebServerStarted) {
        started.WebServerStarted = false;
        shutDownStep(orderly, prefix, [this] { pMember->WebServer->close(); });
    }
    shutDownStep(orderly, prefix, [] { TSLtemplateCache::clear(); });
    if (started.ServersStarted) {
        started.ServersStarted = false;
        shutDownStep(orderly, prefix, [this] { pMember->ServerManager.stopAll(); });
    }
    if (started.ClientsStarted) {
        started.ClientsStarted = false;
        shutDownStep(orderly, prefix, [this] { pMember->ClientManager.stopAll(); });
    }
    if (started.CleanUpStarted) {
        started.CleanUpStarted = false;
        shutDownStep(orderly, prefix, [this] { pMember->CleanUpThread.stop(); });
    }
    if (started.ConfigurationLoaded) {
        // Saved also when nothing changed: the record id counter moves on with every message.
        started.ConfigurationLoaded = false;
        shutDownStep(orderly, prefix, [this] { configuration().save(); });
    }
    if (started.KovaMsStartEntered) {
        started.KovaMsStartEntered = false;
        if (orderly && AsService) {
            // An error here would end a requested stop as a crash, which the service manager
            // answers with a restart: KOVA MS's failure is told, and the stop stays a stop.
            try {
                pMember->KovaMsController.stop();
            } catch (const COLerror& error) {
                tellStopFailure(prefix, error);
            }
        } else {
            shutDownStep(orderly, prefix, [this] { pMember->KovaMsController.stop(); });
        }
    }
}

void KOVAservice::tellStopFailure(const char* prefix, const COLerror& error) {
    KOVAlog& log = KOVAlog::instance();
    log.write(1, COLstring(prefix) + "\n" + error.Description());
    try {
        reportEvent(error, 3);
    } catch (const COLerror& reportError) {
        log.write(1, COLstring(prefix) + "\n" + reportError.Description());
    }
}

void KOVAservice::guarded(const char* prefix, const char* unhandledText, const std::function<void()>& step) {
    try {
        step();
    } catch (const COLerror& error) {
        fail(prefix, COLstring(prefix) + "\n" + error.Description());
        throw COLerror(error);
    } catch (...) {
        fail(prefix, unhandledText);
        throw;
    }
}

void KOVAservice::fail(const char* prefix, const COLstring& entry) {
    KOVAlog& log = KOVAlog::instance();
    log.write(1, entry);
    shutDown(false, prefix);
    log.write(2, "Service: Stopped!");
    // The error ends the process next: its mail goes out now, while the service and the
    // network thread that carry the session are still whole.
    KOVAerrorMailer::flushInstance();
}

void KOVAservice::installKovaMs(const COLstring& jdkDirectory, const COLstring& senderPartyId,
                                const COLstring& receiverPartyId, const COLstring& domain) {
    try {
        install(jdkDirectory, senderPartyId, receiverPartyId, domain);
    } catch (const COLerror& error) {
        COLcerr << "Service: Error while installing KOVA MS:" << newline << error.Description() << newline
                << flush;
        throw COLerror(error);
    } catch (...) {
        COLcerr << "Service: Unhandled exception while installing KOVA MS." << newline << flush;
        throw;
    }
}

void KOVAservice::install(const COLstring& jdkDirectory, const COLstring& senderPartyId,
                          const COLstring& receiverPartyId, const COLstring& domain) {
    COLcout << "Service: Installing KOVA MS!" << newline << flush;
    KOVAlog::instance().attach(COLcout);
    const COLstring path = configurationPath();
    Configuration& record = configuration();
    bool exists;
    {
        COLlocker lock(KOVAconfigurationLock());
        record.setPath(path);
        exists = FILfileExists(path);
        if (exists) {
            record.load();
        } else {
            record.setDefaults();
        }
    }
    applyLogLevel();
    if (exists) {
        pMember->KovaMsController.install(jdkDirectory, true);
        unsigned int port;
        {
            COLlocker lock(KOVAconfigurationLock());
            port = record.kovaMs().receiver().myPort();
        }
        if (port != ShippedReceiverPort) {
            pMember->KovaMsController.receiver().changePort(ShippedReceiverPort, port);
        }
    } else {
        checkInstallArgument("sender party id", senderPartyId);
        checkInstallArgument("receiver party id", receiverPartyId);
        checkInstallArgument("domain", domain);
        {
            COLlocker lock(KOVAconfigurationLock());
            SenderConfiguration& sender = record.kovaMs().sender();
            sender.setMyPartyId(senderPartyId);
            sender.setMyDomain(domain);
            ReceiverConfiguration& receiver = record.kovaMs().receiver();
            receiver.setMyPartyId(receiverPartyId);
            receiver.setMyDomain(domain);
        }
        pMember->KovaMsController.install(jdkDirectory, false);
    }
    pMember->KovaMsController.updateFiles();
    record.save();
    COLcout << "Service: KOVA MS installed!" << newline << flush;
}

void KOVAservice::uninstallKovaMs() {
    try {
        uninstall();
    } catch (const COLerror& error) {
        COLcerr << "Service: Error while uninstalling KOVA MS:" << newline << error.Description() << newline
                << flush;
        throw COLerror(error);
    } catch (...) {
        COLcerr << "Service: Unhandled exception while uninstalling KOVA MS." << newline << flush;
        throw;
    }
}

void KOVAservice::uninstall() {
    COLcout << "Service: Uninstalling KOVA MS!" << newline << flush;
    KOVAlog::instance().attach(COLcout);
    {
        COLlocker lock(KOVAconfigurationLock());
        configuration().setPath(configurationPath());
        configuration().load();
    }
    applyLogLevel();
    pMember->KovaMsController.uninstall();
    COLcout << "Service: KOVA MS uninstalled!" << newline << flush;
}
