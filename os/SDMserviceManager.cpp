// SDMserviceManager.cpp - an open connection to the service manager, with its cache of services.
#include "SDMserviceManager.h"

#include "COLerror.h"
#include "COLrefHashTable.h"
#include "PLTerror.h"
#include "PLTservice.h"
#include "SDMservice.h"

#include <exception>

// Holds one connection to the service manager and the service objects made through it, so that
// repeated requests for a name share one object. openService builds an object only when the cache
// has none, while createService treats a cached name as an error. doesServiceExist and
// deleteService bypass the cache and use short-lived handles of their own. Cached services are
// deleted before the connection closes, so pointers handed out must not be used after the manager
// is gone.
struct SDMserviceManager::Member {
    uint32_t Handle = 0;
    /// The services opened or created through this manager, by name; owned.
    COLrefHashTable<COLstring, SDMservice*> Cache{10};
};

SDMserviceManager::SDMserviceManager() : pMember(new Member) {
    pMember->Handle = PLTopenServiceManager(PLT_SC_MANAGER_ALL_ACCESS);
    if (pMember->Handle == 0) {
        COLthrowSystemError(
            "Trying to open Service Control Manager in SDMserviceManager::SDMserviceManager()", __LINE__,
            __FILE__);
    }
}

SDMserviceManager::~SDMserviceManager() noexcept(false) {
    // Sampled before any cleanup, so that a failed close below does not throw during stack
    // unwinding.
    const bool unwinding = std::uncaught_exceptions() > 0;
    for (uint32_t i = 0; i < pMember->Cache.size(); ++i) {
        SDMservice** service = pMember->Cache.findValue(pMember->Cache.key(i));
        if (service != nullptr) {
            delete *service;
            *service = nullptr;
        }
    }
    const uint32_t handle = pMember->Handle;
    pMember.reset();
    if (!PLTcloseServiceHandle(handle) && !unwinding) {
        COLthrowSystemError("Trying to close service handle SDMserviceManager::~SDMserviceManager()",
                            __LINE__, __FILE__);
    }
}

uint32_t SDMserviceManager::handle() const { return pMember->Handle; }

bool SDMserviceManager::doesServiceExist(const COLstring& name) {
    // Only the right to query is requested, so true does not promise that openService, which asks
    // for all rights, will succeed.
    const PLTserviceHandle service = PLTopenService(pMember->Handle, name.c_str(), PLT_SERVICE_QUERY_CONFIG);
    if (service == 0) {
        return false;
    }
    if (!PLTcloseServiceHandle(service)) {
        COLthrowSystemError("Trying to close service handle in SDMserviceManager::doesServiceExist", __LINE__,
                            __FILE__);
    }
    return true;
}

SDMservice* SDMserviceManager::openService(const COLstring& name) {
    if (SDMservice** cached = pMember->Cache.findValue(name)) {
        return *cached;
    }
    SDMservice* service = new SDMservice(*this, name, false, false);
    // Reached only when the constructor succeeded; a failed open leaves no cache entry, and a
    // later call tries again.
    pMember->Cache.setValue(name, service);
    return service;
}

SDMservice* SDMserviceManager::createService(const COLstring& name, bool automaticStart) {
    // Checked before anything is installed, so an owned object is never replaced in the cache by a
    // second one.
    if (pMember->Cache.findValue(name) != nullptr) {
        COLstring description = name;
        description += " has been created already.";
        throw COLerror(description, __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    SDMservice* service = new SDMservice(*this, name, true, automaticStart);
    pMember->Cache.setValue(name, service);
    return service;
}

void SDMserviceManager::deleteService(const COLstring& name) {
    // This object has its own handle, closed on return. On Windows a cached object's open handle
    // still delays the actual removal.
    SDMservice service(*this, name, false, false);
    service.deleteService();
}
