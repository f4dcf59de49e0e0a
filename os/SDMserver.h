// SDMserver.h - the base of a program that runs as a service or as a console process.
//
//   class MyService : public SDMserver {
//   public:
//       MyService() : SDMserver("KOVA") { setStop(&Stop); }
//       void onInit(bool asService) override { ... }
//       void onRun() override { Stop.wait(); ... }   // returns once asked to stop
//   private:
//       MTevent Stop;
//   };
//
// Under the service manager (runService) the service runs on a thread of its own and reports
// its states: start pending (2) before onInit, running (4) after it (or, for a service that
// called setStartEndsInRun, once onRun calls reportStarted); a stop control (SIGTERM)
// reports stop pending (3), asks the stop object to stop, waits up to 10,000 ms for the service
// to end and reports stopped (1). A failing start or run is written to the event log (as an
// error, event id 100) and the log stream, and reported as stopped with exit code 1066 and the
// error's code. In console mode (runAsProcess) Ctrl+C, SIGTERM or SIGHUP (the terminal has gone;
// not under nohup) asks the stop object to stop; a repeat within a second is the same request, a
// later one ends the process at once (exit code 130) (PLTsignals.h).
//
// main must block SIGINT, SIGTERM and SIGHUP before any thread exists (PLTblockControlSignals):
// the host takes them on a thread of its own, never in a signal handler.
//
// One process holds one host: the constructor records it where the service main, the control
// handler and the Ctrl+C handler find it. Failures of system calls are thrown as COLerror through
// COLthrowSystemError with the texts named below.
#pragma once

#include "COLstring.h"
#include "COLvector.h"

#include <cstdint>
#include <memory>

class COLerror;
class COLostream;
class COLsink;
class MTstop;
class SDMserverPrivate;

class SDMserver {
public:
    /// The most file descriptors an installed service may open (its unit's LimitNOFILE).
    static constexpr uint32_t DescriptorLimit = 65536;
    /// How many seconds after a failure (an error exit, a kill) the installed service is started
    /// again.
    static constexpr uint32_t RestartDelay = 5;

    /// A host for the service of that name (also its event-log source). Its log stream writes to
    /// standard output. Raises the process's soft limit of file descriptors to its hard limit.
    explicit SDMserver(const COLstring& serviceName);
    /// Forgets the host; a Ctrl+C from now on does nothing. A Ctrl+C being handled is waited for.
    virtual ~SDMserver();
    SDMserver(const SDMserver&) = delete;
    SDMserver& operator=(const SDMserver&) = delete;

    /// Prepares the service; asService is true under the service manager, false in console mode.
    virtual void onInit(bool asService) = 0;
    /// Does the service's work and returns once the stop object has been told to stop.
    virtual void onRun() = 0;

    /// Hands the process to the service dispatcher and returns true once the service has
    /// stopped and its run has ended (however long that takes after the stop report); false when
    /// the process was not started as this service (no KOVA_SERVICE_NAME naming it), so the
    /// caller can print its usage. Throws "Trying to start service server in
    /// SDMserver::runService()" for any other failure of the dispatcher; its code is 1066 when
    /// the service reported a failed start or run.
    bool runService();
    /// Runs the service on the calling thread until onRun returns, writing to standard output:
    ///   Running service as commandline application. (ctrl+C to exit)
    ///   Ctrl+C detected, sending stop signal.        (on SIGINT, SIGTERM or SIGHUP)
    ///   Exiting server.
    /// The Ctrl+C line waits at most PLTconsoleWaitMilliseconds for standard output to take it
    /// and is given up on after that; the stop is asked for all the same.
    /// An error of onInit or onRun is announced ("Exception thrown in onInit - server not
    /// starting." or "Exception thrown in onRun - server exiting.") and thrown on unchanged.
    /// Throws "Trying to set interrupt signal handling (Ctrl+c) in SDMserver::runService()"
    /// when the signal thread cannot be started. No status is reported.
    void runAsProcess();

    /// Installs the service, or re-installs it when it exists (its start type stays as it is): the
    /// executable becomes this program, then the display name, description, dependencies,
    /// descriptor limit, start time-out (StartSeconds) and restart after a failure are set. A
    /// service some process of which runs (starting, running or stopping) is first stopped as
    /// stopService says and must be restarted ("Service is running, stopping it...", then "Stopped.
    /// You will need to restart the server." once none of its processes runs). Progress goes to
    /// standard output ("Installing service...", "Service installed." or "Service re-installed.").
    /// Errors of the service manager pass on.
    static void install(const COLstring& name, const COLstring& displayName, const COLstring& description,
                        const COLvector<COLstring>& dependencies, bool automaticStart);
    /// Stops the service as stopService says ("Service is running.  Stopping service..." and
    /// "Service stopped." once none of its processes runs) and removes it with its event-log
    /// source. Progress goes to standard output ("Uninstall the service...", "Service
    /// uninstalled."); a service that is not installed gives "Service does not exist!" and
    /// changes nothing.
    static void uninstall(const COLstring& name);

    /// How long install and uninstall wait for a stopping service before the last resort: the
    /// unit's TimeoutStopSec.
    static constexpr int StopSeconds = 300;
    /// How long install and uninstall wait for another command on the service (a start, stop or
    /// removal) to end; they hold the service's command lock (PLTserviceLock.h) to their end.
    /// Longer than the longest stop: "Another command on the service <name> did not end in
    /// time." is thrown after it.
    static constexpr int CommandSeconds = StopSeconds + 60;

    /// How long the service manager waits for a start to report running (the unit's
    /// TimeoutStartSec): a start that starts services of others may wait for each of them.
    static constexpr uint32_t StartSeconds = 180;

    /// The object that a stop request (stop control or Ctrl+C) stops; not owned. Without one a
    /// stop request does nothing.
    void setStop(MTstop* stop);
    /// Makes the log stream write to the sink (deleted by the stream when owned).
    void setLogSink(COLsink* sink, bool owned);
    /// The host's log stream. The host writes to it from its own threads under its own lock;
    /// a subclass that writes to it from several threads keeps them apart itself.
    COLostream& logStream();

    /// Writes one entry, event id 100, to the event log under the service name: severity 0 to 3
    /// is an error, 4 a warning, anything else information. Throws "Trying to register the
    /// event source in SDMservice::reportEvent()", "Trying to report the event in
    /// SDMservice::reportEvent()" or "Trying to deregister the event source in
    /// SDMservice::reportEvent()".
    void reportEvent(const COLstring& text, int severity);
    /// Reports the error's printed form.
    void reportEvent(const COLerror& error, int severity);

protected:
    /// For a service whose start goes on in onRun: under the service manager it reads as start
    /// pending past onInit, until onRun calls reportStarted. Called before runService.
    void setStartEndsInRun();
    /// The start is over: under the service manager the service reports running, unless a stop
    /// came meanwhile. Nothing in console mode, or when onInit has reported it already. Throws
    /// "Trying to set status of service" when the report fails.
    void reportStarted();

private:
    std::unique_ptr<SDMserverPrivate> pMember;
};
