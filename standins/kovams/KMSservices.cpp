// KMSservices.cpp - KOVA MS's services in the platform's service database, as its programs see them.
#include "KMSservices.h"

#include "COLerror.h"
#include "PLTerror.h"
#include "PLTservice.h"
#include "PLTserviceStop.h"
#include "SDMserviceManager.h"

namespace {

// Maps service names to unit names and drives the platform's service database for install, removal
// and stop. Expected outcomes come back as a bool or a StopResult, while other failures are
// thrown. Removal and the wait for a pending stop both go through the same stop as a plain stop
// request, so one mapping of results serves them all.
KMSservices::StopResult stopUnit(const std::string& unit) {
    PLTserviceStopResult result;
    if (!PLTstopServiceAndWait(unit.c_str(), KMSservices::StopSeconds, result)) {
        COLthrowSystemError("Trying to STOP the service", __LINE__, __FILE__);
    }
    switch (result) {
    case PLTserviceStopResult::NotInstalled:
        return KMSservices::NotInstalled;
    case PLTserviceStopResult::NotStarted:
        return KMSservices::NotStarted;
    case PLTserviceStopResult::Stopped:
        return KMSservices::Stopped;
    case PLTserviceStopResult::NotStopped:
        break;
    }
    return KMSservices::NotStopped;
}

} // namespace

// Names that differ only in blank against "-" share one unit: "A B" and "A-B" both give "A-B".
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
    PLTownedServiceHandle service(PLTcreateService(manager.handle(), unit.c_str(), serviceName.c_str(),
                                                   PLT_SERVICE_ALL_ACCESS, PLT_SERVICE_DEMAND_START,
                                                   commandLine.c_str(), nullptr));
    if (service.get() != 0) {
        return true;
    }
    // Only this error means a duplicate; any other becomes an exception.
    if (PLTlastError() == PLT_ERROR_SERVICE_EXISTS) {
        return false;
    }
    COLthrowSystemError("Trying to CREATE the service", __LINE__, __FILE__);
}

bool KMSservices::uninstall(const std::string& serviceName) {
    // The stop comes first, so the delete is reached only when no process of the unit was reported
    // left running. NotStarted goes on to the delete just as Stopped does.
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
    PLTownedServiceHandle service(PLTopenService(manager.handle(), unit.c_str(), PLT_SERVICE_DELETE));
    if (service.get() != 0 && PLTdeleteService(service.get())) {
        return true;
    }
    // Reached when either the open or the delete failed. A unit that vanished after the stop gets
    // the same answer as one that was never installed.
    if (PLTlastError() == PLT_ERROR_SERVICE_DOES_NOT_EXIST) {
        return false;
    }
    COLthrowSystemError("Trying to DELETE the service", __LINE__, __FILE__);
}

KMSservices::StopResult KMSservices::stop(const std::string& serviceName) {
    return stopUnit(unitName(serviceName));
}

bool KMSservices::waitForPendingStop(const std::string& serviceName) {
    SDMserviceManager manager;
    const std::string unit = unitName(serviceName);
    // Tested before the open, so that a missing unit answers true and is not thrown as a failed
    // query.
    if (!manager.doesServiceExist(unit.c_str())) {
        return true;
    }
    // Only the right to query is asked for here; stopUnit() works from the name, not from this
    // handle.
    PLTownedServiceHandle service(PLTopenService(manager.handle(), unit.c_str(), PLT_SERVICE_QUERY_STATUS));
    PLTserviceStatus status;
    if (service.get() == 0 || !PLTqueryServiceStatus(service.get(), status)) {
        COLthrowSystemError("Trying to QUERY the service's status", __LINE__, __FILE__);
    }
    // A stop already asked for is never asked again: the wait and the kill alone.
    return status.CurrentState != PLT_SERVICE_STOP_PENDING || stopUnit(unit) != NotStopped;
}
