// KMSservices.cpp - KOVA MS's services in the platform's service database, as its programs see them.
#include "KMSservices.h"

#include "COLerror.h"
#include "PLTerror.h"
#include "PLTservice.h"
#include "SDMservice.h"
#include "SDMserviceManager.h"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A service handle that is closed with the object.
class ServiceHandle {
public:
    explicit ServiceHandle(PLTserviceHandle handle) : Handle(handle) {}
    ~ServiceHandle() {
        if (Handle != 0) {
            PLTcloseServiceHandle(Handle);
        }
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    PLTserviceHandle get() const { return Handle; }

private:
    PLTserviceHandle Handle;
};

// The status of the service and the process that runs it, with its start time; pid 0 once the
// service has stopped.
PLTserviceStatus serviceProcess(PLTserviceHandle manager, const std::string& unit, pid_t& pid,
                                uint64_t& startTime) {
    ServiceHandle service(PLTopenService(manager, unit.c_str(), PLT_SERVICE_QUERY_STATUS));
    PLTserviceStatus status;
    if (service.get() == 0 || !PLTqueryServiceProcess(service.get(), status, pid, startTime)) {
        COLthrowSystemError("Trying to QUERY the service's process", __LINE__, __FILE__);
    }
    return status;
}

bool alive(pid_t pid, uint64_t startTime) {
    uint64_t liveStart = 0;
    return pid != 0 && PLTprocessStartTime(pid, liveStart) && liveStart == startTime;
}

// Waits up to seconds for the service to stop; true when it has. A service records that it
// stopped just before its process ends: stopped counts once that process is gone too.
// first and firstStart name the process that ran when the wait began.
bool waitForStop(PLTserviceHandle manager, const std::string& unit, int seconds, pid_t first,
                 uint64_t firstStart) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        pid_t pid = 0;
        uint64_t startTime = 0;
        serviceProcess(manager, unit, pid, startTime);
        if (pid == 0 && !alive(first, firstStart)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The children of the process, from every one of its threads.
std::vector<pid_t> children(pid_t pid) {
    std::vector<pid_t> found;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* directory = ::opendir(tasks.c_str());
    while (dirent* entry = directory != nullptr ? ::readdir(directory) : nullptr) {
        std::ifstream list(tasks + "/" + entry->d_name + "/children");
        for (pid_t child = 0; list >> child;) {
            found.push_back(child);
        }
    }
    if (directory != nullptr) {
        ::closedir(directory);
    }
    return found;
}

// SIGKILL to the process's group when it leads one (our net starts a service in a session of
// its own), else to the process.
void killGroupOf(pid_t pid) { ::kill(::getpgid(pid) == pid ? -pid : pid, SIGKILL); }

// Waits for the service's process to end, as a stop that the service manager asked for: up to
// StopSeconds, then SIGKILL to the process's group and to the groups of its children (which
// a killed host would leave behind), and a few seconds more.
bool endService(PLTserviceHandle manager, const std::string& unit, pid_t first, uint64_t firstStart) {
    if (waitForStop(manager, unit, KMSservices::StopSeconds, first, firstStart)) {
        return true;
    }
    pid_t pid = 0;
    uint64_t startTime = 0;
    serviceProcess(manager, unit, pid, startTime);
    if (pid == 0 && alive(first, firstStart)) {
        pid = first; // recorded as stopped, yet still there
    }
    if (pid != 0) {
        ::kill(pid, SIGSTOP); // no new child between the look and the kill
        for (pid_t child : children(pid)) {
            killGroupOf(child);
        }
        killGroupOf(pid);
    }
    return waitForStop(manager, unit, 5, first, firstStart);
}

} // namespace

std::string KMSservices::unitName(const std::string& serviceName) {
    std::string unit = serviceName;
    for (char& c : unit) {
        if (c == ' ') {
            c = '-';
        }
    }
    return unit;
}

bool KMSservices::install(const std::string& serviceName, const std::string& commandLine) {
    SDMserviceManager manager;
    const std::string unit = unitName(serviceName);
    ServiceHandle service(PLTcreateService(manager.handle(), unit.c_str(), serviceName.c_str(),
                                           PLT_SERVICE_ALL_ACCESS, PLT_SERVICE_DEMAND_START,
                                           commandLine.c_str(), nullptr));
    if (service.get() != 0) {
        return true;
    }
    if (PLTlastError() == PLT_ERROR_SERVICE_EXISTS) {
        return false;
    }
    COLthrowSystemError("Trying to CREATE the service", __LINE__, __FILE__);
}

bool KMSservices::uninstall(const std::string& serviceName) {
    const StopResult stopped = stop(serviceName);
    if (stopped == NotInstalled) {
        return false;
    }
    if (stopped == NotStopped) {
        throw COLerror(("The service " + serviceName + " could not be stopped; it stays installed.").c_str(),
                       COL_ERROR_RESOURCE);
    }
    SDMserviceManager manager;
    const std::string unit = unitName(serviceName);
    ServiceHandle service(PLTopenService(manager.handle(), unit.c_str(), PLT_SERVICE_DELETE));
    if (service.get() != 0 && PLTdeleteService(service.get())) {
        return true;
    }
    if (PLTlastError() == PLT_ERROR_SERVICE_DOES_NOT_EXIST) {
        return false;
    }
    COLthrowSystemError("Trying to DELETE the service", __LINE__, __FILE__);
}

KMSservices::StopResult KMSservices::stop(const std::string& serviceName) {
    SDMserviceManager manager;
    const std::string unit = unitName(serviceName);
    if (!manager.doesServiceExist(unit.c_str())) {
        return NotInstalled;
    }
    pid_t first = 0;
    uint64_t firstStart = 0;
    const uint32_t state = serviceProcess(manager.handle(), unit, first, firstStart).CurrentState;
    if (state == PLT_SERVICE_RUNNING) {
        try {
            manager.openService(unit.c_str())->stop();
        } catch (const COLerror& error) {
            // It may have ended on its own meanwhile.
            if (error.Code() == PLT_ERROR_SERVICE_NOT_ACTIVE) {
                return NotStarted;
            }
            throw;
        }
    } else if (state != PLT_SERVICE_STOP_PENDING) {
        return NotStarted;
    }
    // A stop that someone else asked for is waited for as our own.
    return endService(manager.handle(), unit, first, firstStart) ? Stopped : NotStopped;
}

bool KMSservices::waitForPendingStop(const std::string& serviceName) {
    SDMserviceManager manager;
    const std::string unit = unitName(serviceName);
    pid_t pid = 0;
    uint64_t startTime = 0;
    if (!manager.doesServiceExist(unit.c_str()) ||
        serviceProcess(manager.handle(), unit, pid, startTime).CurrentState != PLT_SERVICE_STOP_PENDING) {
        return true;
    }
    return endService(manager.handle(), unit, pid, startTime);
}
