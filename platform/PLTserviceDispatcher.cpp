// PLTserviceDispatcher.cpp - the service dispatcher, its control signals and the status reports.
#include "PLTserviceDispatcher.h"

#include "PLTerror.h"
#include "PLThandle.h"
#include "PLTserviceLock.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The one dispatcher of the process; every field is guarded by Mutex.
struct Dispatcher {
    std::mutex Mutex;
    bool Active = false;
    std::string Name;
    pthread_t Thread{};    // the dispatcher's thread, woken with wakeSignal()
    bool Finished = false; // the service main has returned
    PLTserviceControlHandler Handler = nullptr;
    PLTserviceStatusHandle StatusHandle = 0;
    bool Reported = false;
    PLTserviceStatus LastStatus;
};

Dispatcher& dispatcher() {
    static Dispatcher* const Instance = new Dispatcher;
    return *Instance;
}

// Keeps status reports whole and in order when the service main and the handler both report.
std::mutex& reportMutex() {
    static std::mutex* const Mutex = new std::mutex;
    return *Mutex;
}

// Ends the dispatcher's sigwait when the service first reports or finishes. It is
// only ever sent to the dispatcher's thread, which keeps it blocked.
int wakeSignal() { return SIGRTMIN; }

void wakeDispatcher(Dispatcher& state) { pthread_kill(state.Thread, wakeSignal()); }

struct ServiceStart {
    PLTserviceMainFunction Main;
    std::string Name;
};

void* serviceThread(void* argument) {
    ServiceStart* start = static_cast<ServiceStart*>(argument);
    char* arguments[] = {&start->Name[0], nullptr};
    start->Main(1, arguments);
    delete start;
    Dispatcher& state = dispatcher();
    std::lock_guard<std::mutex> guard(state.Mutex);
    state.Finished = true;
    wakeDispatcher(state);
    return nullptr;
}

// What the dispatcher's loop needs to know, read at once.
struct Snapshot {
    bool Finished;
    bool Reported;
    bool Stopped;
    PLTserviceControlHandler Handler;
};

Snapshot snapshot(Dispatcher& state) {
    std::lock_guard<std::mutex> guard(state.Mutex);
    return Snapshot{state.Finished, state.Reported,
                    state.Reported && state.LastStatus.CurrentState == PLT_SERVICE_STOPPED, state.Handler};
}

// Takes control signals until the service main has returned. A control waits until the service
// has registered its handler and made its first report, as the service manager sends none to a
// service that has not yet said it is starting.
void dispatchControls(Dispatcher& state, const sigset_t& signals) {
    std::deque<uint32_t> waiting;
    for (;;) {
        const Snapshot now = snapshot(state);
        if (now.Finished) {
            return;
        }
        if (now.Handler != nullptr && now.Reported && !waiting.empty()) {
            const uint32_t control = waiting.front();
            waiting.pop_front();
            if (!now.Stopped) {
                now.Handler(control);
            }
            continue;
        }
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) {
            continue;
        }
        if (signal == SIGTERM) {
            waiting.push_back(PLT_SERVICE_CONTROL_STOP);
        } else if (signal == SIGHUP) {
            waiting.push_back(PLT_SERVICE_CONTROL_INTERROGATE);
        }
    }
}

// The systemd notification for a status; empty when the status has none.
std::string notification(const PLTserviceStatus& status) {
    switch (status.CurrentState) {
    case PLT_SERVICE_RUNNING:
        return "READY=1";
    case PLT_SERVICE_STOP_PENDING:
        return "STOPPING=1";
    case PLT_SERVICE_STOPPED:
        if (status.Win32ExitCode == 0) {
            return std::string();
        }
        return "STATUS=Service stopped with error " + std::to_string(status.Win32ExitCode) +
               " (service-specific error " + std::to_string(status.ServiceSpecificExitCode) +
               ")\nERRNO=" + std::to_string(status.Win32ExitCode);
    default:
        return std::string();
    }
}

// Sends the message to the socket that NOTIFY_SOCKET names, as sd_notify does: a path, or a
// name in the abstract namespace written with a leading "@". Nothing to do without it.
bool notifyServiceManager(const std::string& message) {
    const char* socketName = std::getenv("NOTIFY_SOCKET");
    if (message.empty() || socketName == nullptr || *socketName == 0) {
        return true;
    }
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(socketName);
    if ((socketName[0] != '/' && socketName[0] != '@') || length >= sizeof address.sun_path) {
        return PLTfail(EAFNOSUPPORT);
    }
    std::memcpy(address.sun_path, socketName, length);
    socklen_t addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    if (socketName[0] == '@') {
        address.sun_path[0] = 0;
    } else {
        ++addressLength; // the path's NUL
    }
    const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return PLTfail(errno);
    }
    const ssize_t sent = ::sendto(descriptor, message.data(), message.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), addressLength);
    const int sendError = errno;
    ::close(descriptor);
    if (sent < 0 && (sendError == ECONNREFUSED || sendError == ENOENT)) {
        // Nobody listens there any more: the manager that started the service is gone, and the
        // state is recorded all the same.
        return true;
    }
    return sent == static_cast<ssize_t>(message.size()) || PLTfail(sent < 0 ? sendError : EMSGSIZE);
}

} // namespace

bool PLTstartServiceCtrlDispatcher(const PLTserviceTableEntry* table) {
    const char* wanted = std::getenv("KOVA_SERVICE_NAME");
    const PLTserviceTableEntry* entry = nullptr;
    for (const PLTserviceTableEntry* candidate = table;
         candidate != nullptr && candidate->ServiceName != nullptr && wanted != nullptr; ++candidate) {
        if (candidate->ServiceProc != nullptr && std::strcmp(candidate->ServiceName, wanted) == 0) {
            entry = candidate;
            break;
        }
    }
    if (entry == nullptr) {
        return PLTfailWith(PLT_ERROR_NOT_STARTED_AS_SERVICE);
    }
    // Before anything runs: from now on the service has a process, whatever its state file says.
    if (!PLTjoinService(entry->ServiceName)) {
        return false;
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, wakeSignal());
    // The service thread inherits the mask, so none of these can reach it.
    int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (error != 0) {
        return PLTfail(error);
    }

    Dispatcher& state = dispatcher();
    {
        std::lock_guard<std::mutex> guard(state.Mutex);
        if (state.Active) {
            return PLTfail(EBUSY);
        }
        state.Active = true;
        state.Name = entry->ServiceName;
        state.Thread = pthread_self();
        state.Finished = false;
        state.Handler = nullptr;
        state.StatusHandle = 0;
        state.Reported = false;
        state.LastStatus = PLTserviceStatus();
    }

    pthread_t service;
    ServiceStart* start = new ServiceStart{entry->ServiceProc, entry->ServiceName};
    error = pthread_create(&service, nullptr, serviceThread, start);
    if (error == 0) {
        dispatchControls(state, signals);
        pthread_join(service, nullptr);
    } else {
        delete start;
    }

    // A wake sent as the service finished may still be pending: take it, so it cannot be
    // mistaken for a later dispatcher's.
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, wakeSignal());
    const timespec noWait = {0, 0};
    while (sigtimedwait(&wake, nullptr, &noWait) > 0) {
    }

    bool failed = false;
    {
        std::lock_guard<std::mutex> guard(state.Mutex);
        failed = state.Reported && state.LastStatus.CurrentState == PLT_SERVICE_STOPPED &&
                 state.LastStatus.Win32ExitCode != 0;
        state.Active = false;
        state.Handler = nullptr;
        state.StatusHandle = 0;
    }
    if (error != 0) {
        return PLTfail(error);
    }
    return !failed || PLTfailWith(PLT_ERROR_SERVICE_SPECIFIC_ERROR);
}

PLTserviceStatusHandle PLTregisterServiceCtrlHandler(const char* name, PLTserviceControlHandler handler) {
    Dispatcher& state = dispatcher();
    std::lock_guard<std::mutex> guard(state.Mutex);
    if (!state.Active) {
        PLTfailWith(PLT_ERROR_NOT_STARTED_AS_SERVICE);
        return 0;
    }
    if (name == nullptr || state.Name != name) {
        PLTfailWith(PLT_ERROR_SERVICE_DOES_NOT_EXIST);
        return 0;
    }
    if (handler == nullptr) {
        PLTfail(EINVAL);
        return 0;
    }
    if (state.StatusHandle == 0) {
        state.StatusHandle = PLTnewHandle();
        if (state.StatusHandle == 0) {
            return 0;
        }
    }
    state.Handler = handler;
    return state.StatusHandle;
}

bool PLTsetServiceStatus(PLTserviceStatusHandle handle, const PLTserviceStatus* status) {
    if (status == nullptr) {
        return PLTfail(EINVAL);
    }
    Dispatcher& state = dispatcher();
    std::string name;
    {
        std::lock_guard<std::mutex> guard(state.Mutex);
        if (!state.Active || handle == 0 || handle != state.StatusHandle) {
            return PLTfail(EBADF);
        }
        name = state.Name;
    }
    std::lock_guard<std::mutex> reportGuard(reportMutex());
    if (!PLTrecordServiceState(name.c_str(), status->CurrentState, status->Win32ExitCode,
                               status->ServiceSpecificExitCode)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(state.Mutex);
        if (!state.Reported) {
            wakeDispatcher(state); // controls may be waiting for the first report
        }
        state.Reported = true;
        state.LastStatus = *status;
    }
    return notifyServiceManager(notification(*status));
}
