// KOVAservice.h - the service object: starts, runs and stops everything the service consists of.
//
//   KOVAservice service;              // one per process, made by main before it reads the flags
//   service.runAsProcess();           // or runService(), installKovaMs(...), uninstallKovaMs()
//
// Making the object registers the record types, builds the application object (configuration,
// managers, KOVA MS's controller, clean-up thread, stop event, the log stream over the daily log
// files) and makes the object the process's instance, through which the pages, forms, threads
// and the error mailer reach the running service.
//
// A start runs onInit (configuration loaded, KOVA MS's files rewritten, web server and clean-up
// thread started), then onRun (LLP servers, LLP clients and KOVA MS started, "Service: Running."
// on standard output, then the wait for the stop event, then the shutdown: web server's listener
// closed, template cache cleared, LLP servers, LLP clients and the clean-up thread stopped,
// configuration saved, KOVA MS stopped).
// When onInit or onRun fails, the parts they had started are stopped in that same order and a
// loaded configuration is saved, so that KOVA MS never runs on without the bridge and the record
// id counter is kept; the error mails are sent (or given up after the mailer's time-out) before
// the error, which still ends the service, leaves onInit or onRun.
#pragma once

#include "SDMserver.h"

#include <cstdint>
#include <functional>
#include <memory>

class Configuration;
class KOVAclientManager;
class KOVAmsController;
class KOVAserverManager;
class KOVAservicePrivate;

class KOVAservice : public SDMserver {
public:
    /// The service host of "KOVA" with the record types registered and the application object
    /// built; its stop event is what a stop request signals. From here on the service log writes
    /// to the day's file. Only one may exist at a time.
    KOVAservice();
    /// Deletes the application object, then shuts the type namespace down.
    ~KOVAservice() override;

    /// The one service object; it must exist.
    static KOVAservice& instance();
    /// The one service object, or null when there is none.
    static KOVAservice* existingInstance();

    /// The parts of the application object. Readers and writers of the configuration take
    /// KOVAconfigurationLock().
    Configuration& configuration();
    KOVAclientManager& clientManager();
    KOVAserverManager& serverManager();
    KOVAmsController& kovaMsController();
    /// The port the configuration interface listens on; 0 while it does not listen.
    uint16_t webServerPort();

    /// Prepares the start: the host's own log goes to the daily file (asService) or standard
    /// error; "Configuration.xml" beside the executable must exist (else COLerror 0x80000100 "The
    /// configuration file Configuration.xml could not be found."); the socket-error handler is
    /// registered, the configuration read, the log level and the mail count set, KOVA MS's files
    /// checked (KOVAmsController::checkFiles: a route's name holding a line break fails the
    /// start before anything of KOVA MS's is cleared or written), the leftovers of a crash
    /// cleared, KOVA MS's files rewritten, the web server and the clean-up thread started.
    /// Errors are logged ("Service: Error while initializing:"), what was started is stopped,
    /// "Service: Stopped!" is logged and the error thrown on.
    void onInit(bool asService) override;
    /// Starts the LLP servers, the LLP clients and KOVA MS, writes "Service: Running." on standard
    /// output (flushed, whatever the log level: the start is over) and, under the service manager,
    /// only then reports running (the constructor had the host wait for that). Then it waits for
    /// the stop event, shuts down (see above) and logs "Service: Stopped!" (main prints it last,
    /// once the host has ended). Errors are logged ("Service: Error while running:"), what was
    /// started is stopped, and the error thrown on; neither line is then written, nor running
    /// reported. So a KOVA MS service that the shutdown's last step could not stop ends a console
    /// run with its error; under the service manager (onInit's asService) that failure is logged at
    /// level 1 as the others are (and so mailed), written to the event log, "Service: Stopped!" is
    /// logged and onRun returns: the process ends as after a requested stop, which the service
    /// manager does not restart.
    void onRun() override;

    /// Makes the web server when there is none and starts it from "WebServerConfiguration.xml"
    /// in directory (which ends with a separator); without that file the service runs without its
    /// web interface and the level-1 entry names the path. Start errors pass on.
    void startWebServer(const COLstring& directory);

    /// Installs KOVA MS, with the log written to standard output. With an existing
    /// "Configuration.xml", KOVA MS is installed with its keys kept and Tomcat's connector moved
    /// to the receiver's port when that is not 8080; otherwise the configuration is made from the
    /// defaults with the party ids and domain, and KOVA MS gets first-time keys; a party id or
    /// domain that KOVA MS's files cannot carry (a line break, a control byte) is refused first
    /// (0x80000100 "The <sender party id | receiver party id | domain> given to kova --install
    /// cannot be used: <reason> Run kova --install again with another one."). Then KOVA MS's
    /// files are written and the configuration saved. Errors are written to standard error
    /// ("Service: Error while installing KOVA MS:") and thrown on.
    void installKovaMs(const COLstring& jdkDirectory, const COLstring& senderPartyId,
                       const COLstring& receiverPartyId, const COLstring& domain);
    /// Reads "Configuration.xml" and uninstalls KOVA MS, with the log written to standard output.
    /// Errors are written to standard error ("Service: Error while uninstalling KOVA MS:") and
    /// thrown on.
    void uninstallKovaMs();

private:
    /// The steps of onInit, onRun, installKovaMs and uninstallKovaMs without their handlers.
    void initialize(bool asService);
    void run();
    void install(const COLstring& jdkDirectory, const COLstring& senderPartyId,
                 const COLstring& receiverPartyId, const COLstring& domain);
    void uninstall();
    /// The shutdown: stops what was started, in order, each part once. With orderly false (after
    /// a failure) every step runs whatever the others do, and its error is logged at level 1
    /// after prefix; otherwise the first error passes on and the rest is left for the handler,
    /// except a failed stop of KOVA MS under the service manager (see onRun), which is told
    /// (tellStopFailure) and does not pass on.
    void shutDown(bool orderly, const char* prefix);
    /// Logs the error at level 1 after prefix and writes it to the event log as an error; a
    /// failure of the event log is logged at level 1 too.
    void tellStopFailure(const char* prefix, const COLerror& error);
    /// Runs the step of onInit or onRun; a failure is logged (prefix and the description, or
    /// unhandledText) by fail and thrown on.
    void guarded(const char* prefix, const char* unhandledText, const std::function<void()>& step);
    /// Logs the failure's entry, stops what was started (errors logged after prefix), logs
    /// "Service: Stopped!" and waits until the error mailer has sent the mails queued so far.
    void fail(const char* prefix, const COLstring& entry);
    /// The configuration file's full path: the executable's directory and "Configuration.xml".
    static COLstring configurationPath();
    /// Sets the log level from the configuration's LogLevel.
    void applyLogLevel();

    std::unique_ptr<KOVAservicePrivate> pMember;
    /// Whether the service manager runs the service (onInit's asService); touched by the
    /// service's thread only.
    bool AsService = false;
};
