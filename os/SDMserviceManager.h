// SDMserviceManager.h - an open connection to the service manager, with the services opened through it.
//
//   SDMserviceManager manager;
//   SDMservice* service = manager.doesServiceExist("KOVA") ? manager.openService("KOVA")
//                                                          : manager.createService("KOVA", true);
//   service->setExecutable(executable);
//
// The manager owns every service it opened or created and deletes them when it goes. Failures
// of system calls are thrown as COLerror through COLthrowSystemError: the text named below, the
// line and file, then the system's message; the code is the system's error number.
#pragma once

#include "COLstring.h"

#include <cstdint>
#include <memory>

class SDMservice;

class SDMserviceManager {
public:
    /// Opens the service manager of the local computer with all rights. Throws "Trying to open
    /// Service Control Manager in SDMserviceManager::SDMserviceManager()" when it cannot be
    /// opened (access denied without the right to install services).
    SDMserviceManager();
    /// Deletes every cached service, then closes the manager handle. A failing close throws
    /// "Trying to close service handle SDMserviceManager::~SDMserviceManager()", but only when no
    /// other error is in flight.
    ~SDMserviceManager() noexcept(false);
    SDMserviceManager(const SDMserviceManager&) = delete;
    SDMserviceManager& operator=(const SDMserviceManager&) = delete;

    /// The manager handle (a platform service handle).
    uint32_t handle() const;

    /// Whether a service of that name is installed: it can be opened to query its configuration.
    /// Any failure to open means false. A failing close throws "Trying to close service handle in
    /// SDMserviceManager::doesServiceExist".
    bool doesServiceExist(const COLstring& name);
    /// The service of that name: the cached object, or a newly opened one that is then cached.
    /// Errors of the SDMservice constructor pass on.
    SDMservice* openService(const COLstring& name);
    /// Installs the service, automatic or on-demand start, and caches it. Throws "<name> has
    /// been created already." (0x80000100) when this manager already holds the name; an
    /// installed service of that name fails in the SDMservice constructor (code 1073).
    SDMservice* createService(const COLstring& name, bool automaticStart);
    /// Removes the installed service and its event-log source through a service object of its
    /// own. A cached object of the same name stays cached.
    void deleteService(const COLstring& name);

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
