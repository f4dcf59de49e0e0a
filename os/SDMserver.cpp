// SDMserver.cpp - the service host: dispatcher, status reports, control and Ctrl+C handling, install.
#include "SDMserver.h"

#include "COLerror.h"
#include "COLostream.h"
#include "COLsinkStandardOut.h"
#include "FILutils.h"
#include "MTevent.h"
#include "MTstop.h"
#include "PLTerror.h"
#include "PLTeventLog.h"
#include "PLTresourceLimit.h"
#include "PLTserviceDispatcher.h"
#include "PLTserviceLock.h"
#include "PLTserviceStop.h"
#include "PLTsignals.h"
#include "SDMservice.h"
#include "SDMserviceManager.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

/// How long a stop control waits for the service's run to end before it reports stopped.
const uint32_t StopWaitMilliseconds = 10000;

} // namespace

class SDMserverPrivate {
public:
    explicit SDMserverPrivate(SDMserver& owner, const COLstring& serviceName)
        : Owner(owner), Log(new COLsinkStandardOut, true), ServiceName(serviceName) {}

    SDMserver& Owner;
    /// The status record and its handle, written by the service main and the control handler,
    /// each write reported at once.
    std::mutex StatusMutex;
    PLTserviceStatusHandle StatusHandle = 0;
    PLTserviceStatus Status;
    /// Keeps the host's own messages, written from several threads, apart.
    std::mutex LogMutex;
    COLostream Log;
    std::atomic<MTstop*> Stop{nullptr};
    /// Set before the start: running is reported by the run (reportStarted), not after onInit.
    std::atomic<bool> StartEndsInRun{false};
    MTevent StopEvent;
    const COLstring ServiceName;

    /// Stores the state and reports the whole record.
    void reportState(uint32_t state) {
        std::lock_guard<std::mutex> guard(StatusMutex);
        Status.CurrentState = state;
        if (!PLTsetServiceStatus(StatusHandle, &Status)) {
            COLthrowSystemError("Trying to set status of service", __LINE__, __FILE__);
        }
    }

    /// Reports running, unless a stop that came during the start is under way already; in
    /// console mode nothing is reported.
    void reportRunningUnlessStopping() {
        std::lock_guard<std::mutex> guard(StatusMutex);
        if (StatusHandle == 0 || Status.CurrentState != PLT_SERVICE_START_PENDING) {
            return;
        }
        Status.CurrentState = PLT_SERVICE_RUNNING;
        if (!PLTsetServiceStatus(StatusHandle, &Status)) {
            COLthrowSystemError("Trying to set status of service", __LINE__, __FILE__);
        }
    }

    /// Reports stopped with the service-specific error and its code.
    void reportStartProblem(uint32_t code) {
        std::lock_guard<std::mutex> guard(StatusMutex);
        Status.CurrentState = PLT_SERVICE_STOPPED;
        Status.Win32ExitCode = PLT_ERROR_SERVICE_SPECIFIC_ERROR;
        Status.ServiceSpecificExitCode = code;
        if (!PLTsetServiceStatus(StatusHandle, &Status)) {
            COLthrowSystemError("Trying to notify start problem.", __LINE__, __FILE__);
        }
    }

    void requestStop() {
        if (MTstop* stop = Stop.load()) {
            stop->stop();
        }
    }

    void log(const char* text) {
        std::lock_guard<std::mutex> guard(LogMutex);
        Log << text;
    }
    void logLine(const char* text) {
        std::lock_guard<std::mutex> guard(LogMutex);
        Log << text << newline;
    }
    // Errors are flushed at once: the service manager may be told of the failure, and the process
    // end, before a buffered text would go out.
    void log(const COLerror& error) {
        std::lock_guard<std::mutex> guard(LogMutex);
        Log << error << flush;
    }
    void log(const char* text, const COLerror& error) {
        std::lock_guard<std::mutex> guard(LogMutex);
        Log << text << error << flush;
    }

    static void serviceMain(uint32_t, char**);
    static void controlHandler(uint32_t control);
    static void interruptHandler();
    void runServiceMain();
    void handleControl(uint32_t control);
    void reportFailure(const COLerror* error);
};

namespace {

// The one host of the process, for the functions that the system calls without an object.
// The lock keeps a Ctrl+C from using a host that is being destroyed.
std::mutex& hostMutex() {
    static std::mutex* const Mutex = new std::mutex;
    return *Mutex;
}
SDMserverPrivate* TheHost = nullptr; // under hostMutex()

SDMserverPrivate* currentHost() {
    std::lock_guard<std::mutex> guard(hostMutex());
    return TheHost;
}

// Writes one message line to standard output and flushes it.
void say(const char* text) { COLcout << text << newline << flush; }

} // namespace

// ---- Under the service manager

// The dispatcher calls these while runService() waits, so the host outlives them.
void SDMserverPrivate::serviceMain(uint32_t, char**) {
    if (SDMserverPrivate* host = currentHost()) {
        host->runServiceMain();
    }
}

void SDMserverPrivate::controlHandler(uint32_t control) {
    if (SDMserverPrivate* host = currentHost()) {
        host->handleControl(control);
    }
}

void SDMserverPrivate::runServiceMain() {
    try {
        const PLTserviceStatusHandle handle =
            PLTregisterServiceCtrlHandler(ServiceName.c_str(), controlHandler);
        if (handle == 0) {
            COLthrowSystemError("Trying to register handle of server in SDMserverPrivate::serviceMain",
                                __LINE__, __FILE__);
        }
        {
            std::lock_guard<std::mutex> guard(StatusMutex);
            StatusHandle = handle;
            Status.ServiceType = 0x30;
            Status.CurrentState = PLT_SERVICE_START_PENDING;
            Status.ControlsAccepted = 1;
            Status.Win32ExitCode = 0;
            Status.ServiceSpecificExitCode = 0;
            Status.CheckPoint = 0;
            Status.WaitHint = 0;
        }
        reportState(PLT_SERVICE_START_PENDING);
        Owner.onInit(true);
        if (!StartEndsInRun) {
            reportRunningUnlessStopping();
        }
        Owner.onRun();
    } catch (const COLerror& error) {
        reportFailure(&error);
    } catch (...) {
        reportFailure(nullptr);
    }
    try {
        StopEvent.signal();
    } catch (const COLerror& error) {
        log("While stopping service: ", error);
    } catch (...) {
        log("Unhandled exception while stopping service.");
    }
}

// Tells the event log, the log stream and the service manager of a failed start or run (a
// failure that is not a COLerror when error is null). Each report is tried even when an earlier
// one failed; their own failures go to the log stream, since nothing may leave the service main.
void SDMserverPrivate::reportFailure(const COLerror* error) {
    try {
        if (error != nullptr) {
            Owner.reportEvent(*error, 3);
        } else {
            Owner.reportEvent("Unhandled exception in run server.", 3);
        }
    } catch (const COLerror& reportError) {
        log(reportError);
    } catch (...) {
    }
    try {
        if (error != nullptr) {
            log(*error);
        } else {
            log("Unhandled exception in service main.");
        }
    } catch (...) {
    }
    try {
        reportStartProblem(error != nullptr ? error->Code() : 0);
    } catch (const COLerror& reportError) {
        log(reportError);
    } catch (...) {
    }
}

void SDMserverPrivate::handleControl(uint32_t control) {
    try {
        if (control == PLT_SERVICE_CONTROL_STOP) {
            reportState(PLT_SERVICE_STOP_PENDING);
            requestStop();
            if (!StopEvent.wait(StopWaitMilliseconds)) {
                std::lock_guard<std::mutex> guard(LogMutex);
                Log << "Warning - timed out waiting for stop event." << newline << flush;
            }
            reportState(PLT_SERVICE_STOPPED);
        } else if (control == PLT_SERVICE_CONTROL_INTERROGATE) {
            uint32_t state;
            {
                std::lock_guard<std::mutex> guard(StatusMutex);
                state = Status.CurrentState;
            }
            reportState(state);
        } else if (control < 128) {
            std::lock_guard<std::mutex> guard(LogMutex);
            Log << "The service library received an unknown control event: " << decimal << control << newline;
        } else {
            logLine("The service library does not support user control events.");
        }
    } catch (const COLerror& error) {
        log(error);
    } catch (...) {
        log("Unhandled exception in service handler.");
    }
}

bool SDMserver::runService() {
    const PLTserviceTableEntry table[] = {{pMember->ServiceName.c_str(), SDMserverPrivate::serviceMain},
                                          {nullptr, nullptr}};
    if (PLTstartServiceCtrlDispatcher(table)) {
        return true;
    }
    if (PLTlastError() == PLT_ERROR_NOT_STARTED_AS_SERVICE) {
        return false;
    }
    COLthrowSystemError("Trying to start service server in SDMserver::runService()", __LINE__, __FILE__);
}

// ---- Console mode

void SDMserverPrivate::interruptHandler() {
    std::lock_guard<std::mutex> guard(hostMutex());
    SDMserverPrivate* host = TheHost;
    if (host == nullptr) {
        return;
    }
    try {
        // Straight to the descriptor and not for long: the main thread may be writing to COLcout
        // meanwhile, and a console that nobody reads must neither keep the stop from being asked
        // nor a later Ctrl+C from being taken. Given up on when the console does not take it.
        COLstring line;
        COLostream out(line);
        out << "Ctrl+C detected, sending stop signal." << newline;
        PLTwriteWithin(STDOUT_FILENO, std::string(line.c_str(), line.size()), PLTconsoleWaitMilliseconds);
        host->requestStop();
    } catch (const COLerror& error) {
        host->log(error);
    } catch (...) {
        host->log("Unhandled exception in CTRL+C handler.");
    }
}

void SDMserver::runAsProcess() {
    // Flushed: a supervisor reading through a pipe sees the run begin while the start goes on.
    COLcout << "Running service as commandline application. (ctrl+C to exit)" << newline << flush;
    if (!PLTsetInterruptHandler(SDMserverPrivate::interruptHandler)) {
        COLthrowSystemError("Trying to set interrupt signal handling (Ctrl+c) in SDMserver::runService()",
                            __LINE__, __FILE__);
    }
    try {
        onInit(false);
    } catch (...) {
        COLcout << "Exception thrown in onInit - server not starting." << newline;
        throw;
    }
    try {
        onRun();
    } catch (...) {
        COLcout << "Exception thrown in onRun - server exiting." << newline;
        throw;
    }
    COLcout << "Exiting server." << newline << flush;
}

// ---- Installation

namespace {

// Holds the service's command lock, or throws.
class CommandLock {
public:
    explicit CommandLock(const COLstring& name) : Lock(name.c_str(), SDMserver::CommandSeconds) {
        if (!Lock.held()) {
            if (PLTlastError() == (PLT_ERRNO_BASE | EWOULDBLOCK)) {
                throw COLerror("Another command on the service " + name + " did not end in time.",
                               COL_ERROR_RESOURCE);
            }
            COLthrowSystemError("Trying to lock the service's commands", __LINE__, __FILE__);
        }
    }

private:
    PLTserviceCommandLock Lock;
};

// Stops the service when any process of it runs, whatever its state, and returns once none does;
// stopping is written before (a line of its own when stoppingLine) and stopped after. Throws when
// one outlives even the last resort.
void stopAndWait(SDMserviceManager& manager, const COLstring& name, const char* stopping, bool stoppingLine,
                 const char* stopped) {
    PLTserviceStatus status;
    const PLTserviceHandle service = PLTopenService(manager.handle(), name.c_str(), PLT_SERVICE_QUERY_STATUS);
    const bool known = service != 0 && PLTqueryServiceStatus(service, status);
    PLTcloseServiceHandle(service);
    if (!known) {
        COLthrowSystemError("Trying to QUERY service status in SDMserver", __LINE__, __FILE__);
    }
    if (status.CurrentState == PLT_SERVICE_STOPPED) {
        return;
    }
    COLcout << stopping;
    if (stoppingLine) {
        COLcout << newline;
    }
    COLcout << flush;
    PLTserviceStopResult result;
    if (!PLTstopServiceAndWait(name.c_str(), SDMserver::StopSeconds, result)) {
        COLthrowSystemError("Trying to STOP service in SDMserver", __LINE__, __FILE__);
    }
    if (result == PLTserviceStopResult::NotStopped) {
        throw COLerror("The service " + name + " could not be stopped: a process of it still runs.",
                       COL_ERROR_RESOURCE);
    }
    COLcout << stopped << newline << flush;
}

} // namespace

void SDMserver::install(const COLstring& name, const COLstring& displayName, const COLstring& description,
                        const COLvector<COLstring>& dependencies, bool automaticStart) {
    SDMserviceManager manager;
    COLstring executable;
    FILfullExecutableFileName(executable);
    say("Installing service...");
    const CommandLock lock(name);
    SDMservice* service = nullptr;
    const bool exists = manager.doesServiceExist(name);
    if (exists) {
        // What it runs is about to change under it.
        stopAndWait(manager, name, "Service is running, stopping it...", true,
                    "Stopped.  You will need to restart the server.");
        service = manager.openService(name);
    } else {
        service = manager.createService(name, automaticStart);
    }
    service->setExecutable(executable);
    service->setServiceName(displayName);
    service->setDescription(description);
    service->setDependencies(dependencies);
    service->setStartTimeout(StartSeconds);
    service->setDescriptorLimit(DescriptorLimit);
    // A process killed for its memory must not leave the site without its service.
    service->setRestartOnFailure(RestartDelay);
    say(exists ? "Service re-installed." : "Service installed.");
}

void SDMserver::uninstall(const COLstring& name) {
    say("Uninstall the service...");
    SDMserviceManager manager;
    const CommandLock lock(name);
    if (!manager.doesServiceExist(name)) {
        COLcout << "Service does not exist!" << newline;
        return;
    }
    stopAndWait(manager, name, "Service is running.  Stopping service...", false, "Service stopped.");
    manager.openService(name)->deleteService();
    say("Service uninstalled.");
}

// ---- The object

SDMserver::SDMserver(const COLstring& serviceName) : pMember(new SDMserverPrivate(*this, serviceName)) {
    // Every connection of the service takes a descriptor: the default soft limit of 1,024 is
    // far below what a busy site needs. Where it cannot be raised, the service runs with less.
    PLTraiseDescriptorLimit();
    std::lock_guard<std::mutex> guard(hostMutex());
    TheHost = pMember.get();
}

SDMserver::~SDMserver() {
    std::lock_guard<std::mutex> guard(hostMutex());
    if (TheHost == pMember.get()) {
        TheHost = nullptr;
    }
}

void SDMserver::setStop(MTstop* stop) { pMember->Stop.store(stop); }

void SDMserver::setStartEndsInRun() { pMember->StartEndsInRun = true; }

void SDMserver::reportStarted() { pMember->reportRunningUnlessStopping(); }

void SDMserver::setLogSink(COLsink* sink, bool owned) {
    std::lock_guard<std::mutex> guard(pMember->LogMutex);
    pMember->Log.setSink(sink, owned);
}

COLostream& SDMserver::logStream() { return pMember->Log; }

void SDMserver::reportEvent(const COLstring& text, int severity) {
    const PLTeventSource source = PLTregisterEventSource(nullptr, pMember->ServiceName.c_str());
    if (source == 0) {
        COLthrowSystemError("Trying to register the event source in SDMservice::reportEvent()", __LINE__,
                            __FILE__);
    }
    uint16_t type = PLT_EVENTLOG_INFORMATION_TYPE;
    if (severity >= 0 && severity <= 3) {
        type = PLT_EVENTLOG_ERROR_TYPE;
    } else if (severity == 4) {
        type = PLT_EVENTLOG_WARNING_TYPE;
    }
    const char* strings[] = {text.c_str()};
    if (!PLTreportEvent(source, type, 0, 100, 1, strings)) {
        const uint32_t error = PLTlastError();
        PLTderegisterEventSource(source);
        PLTsetLastError(error);
        COLthrowSystemError("Trying to report the event in SDMservice::reportEvent()", __LINE__, __FILE__);
    }
    if (!PLTderegisterEventSource(source)) {
        COLthrowSystemError("Trying to deregister the event source in SDMservice::reportEvent()", __LINE__,
                            __FILE__);
    }
}

void SDMserver::reportEvent(const COLerror& error, int severity) {
    COLstring text;
    {
        COLostream stream(text);
        stream << error;
    }
    reportEvent(text, severity);
}
