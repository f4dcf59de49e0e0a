// KMSservices.cpp - KOVA MS's services in the platform's service database, as its programs see them.
#include "KMSservices.h"

#include "COLerror.h"
#include "PLTerror.h"
#include "PLTservice.h"
#include "SDMservice.h"
#include "SDMserviceManager.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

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

// The process that runs the service, with its start time; pid 0 once the service has stopped.
void serviceProcess(PLTserviceHandle manager, const std::string& unit, pid_t& pid, uint64_t& startTime) {
    ServiceHandle service(PLTopenService(manager, unit.c_str(), PLT_SERVICE_QUERY_STATUS));
    PLTserviceStatus status;
    if (service.get() == 0 || !PLTqueryServiceProcess(service.get(), status, pid, startTime)) {
        COLthrowSystemError("Trying to QUERY the service's process", __LINE__, __FILE__);
    }
}

// Waits up to seconds for the service to stop; true when it has. A service records that it
// stopped just before its process ends: stopped means the process is gone too.
// first and firstStart name the process that ran before the stop was asked for.
bool waitForStop(PLTserviceHandle manager, const std::string& unit, int seconds, pid_t first,
                 uint64_t firstStart) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        pid_t pid = 0;
        uint64_t startTime = 0;
        serviceProcess(manager, unit, pid, startTime);
        uint64_t liveStart = 0;
        if (pid == 0 && !(first != 0 && PLTprocessStartTime(first, liveStart) && liveStart == firstStart)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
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
    if (stop(serviceName) == NotInstalled) {
        return false;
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
    SDMservice* service = manager.openService(unit.c_str());
    if (!service->isRunning()) {
        return NotStarted;
    }
    pid_t first = 0;
    uint64_t firstStart = 0;
    serviceProcess(manager.handle(), unit, first, firstStart);
    try {
        service->stop();
    } catch (const COLerror& error) {
        // It may have ended on its own meanwhile.
        if (error.Code() == PLT_ERROR_SERVICE_NOT_ACTIVE) {
            return NotStarted;
        }
        throw;
    }
    if (waitForStop(manager.handle(), unit, StopSeconds, first, firstStart)) {
        return Stopped;
    }
    pid_t pid = 0;
    uint64_t startTime = 0;
    serviceProcess(manager.handle(), unit, pid, startTime);
    uint64_t liveStart = 0;
    if (pid == 0 && first != 0 && PLTprocessStartTime(first, liveStart) && liveStart == firstStart) {
        pid = first; // recorded as stopped, yet still there
    }
    if (pid != 0) {
        // The service process leads its own group when our net started it: take the group too.
        ::kill(::getpgid(pid) == pid ? -pid : pid, SIGKILL);
    }
    return waitForStop(manager.handle(), unit, 5, first, firstStart) ? Stopped : NotStopped;
}
