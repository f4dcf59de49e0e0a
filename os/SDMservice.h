// SDMservice.h - one installed service, with the operations that installation and removal need.
//
// Creating a service, and changing its executable, also registers it as an event-log source
// under HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Services\EventLog\Application\<name>":
// "EventMessageFile" holds the executable (the name for a service only created) and
// "TypesSupported" is 7 (error, warning and information). Deleting the service removes that key.
// Failures of system calls are thrown as COLerror through COLthrowSystemError with the texts
// named below; registry failures are those of REGregistry.
#pragma once

#include "COLreference.h"
#include "COLstring.h"
#include "COLvector.h"

#include <cstdint>
#include <memory>

class SDMserviceManager;

class SDMservice : public COLreference {
public:
    /// With create, installs the service under the name: display name the name, executable the
    /// name (replaced by setExecutable during installation), automatic start or on demand; then
    /// registers the event-log source with the name as the message file. Throws "Trying to
    /// CREATE service in SDMservice::SDMservice" (1073 when it exists). Without create, opens
    /// the installed service with all rights; throws "Trying to OPEN service in
    /// SDMservice::SDMservice" (1060 when it is not installed).
    SDMservice(SDMserviceManager& manager, const COLstring& name, bool create, bool automaticStart);
    /// Closes the service handle. A failing close throws "Trying to CLOSE service in
    /// SDMservice::~SDMservice()", but only when no other error is in flight.
    ~SDMservice() noexcept(false) override;
    SDMservice(const SDMservice&) = delete;
    SDMservice& operator=(const SDMservice&) = delete;

    /// Sends the stop control and returns without waiting for the service to stop. Throws
    /// "Trying to STOP service in SDMservice::stop()" (1062 when it does not run).
    void stop();
    /// True exactly when the service is running: a service that is starting or stopping is not.
    /// Throws "Trying to QUERY service status in SDMservice::isRunning()".
    bool isRunning();
    /// Makes path the executable, in double quotes when it holds a blank, a tab, a CR, an LF, a
    /// vertical tab or a NUL; then registers the event-log source again with that text as the
    /// message file. Throws "While changing the executable file for a service to <text>".
    void setExecutable(const COLstring& path);
    /// Changes the display name. Throws "While changing the service display name in
    /// SDMservice::setServiceName".
    void setServiceName(const COLstring& displayName);
    /// Changes the description through ChangeServiceConfig2A of "ADVAPI32.DLL", bound at run
    /// time; where the library lacks it, nothing happens. Throws "Call to function
    /// ChangeServiceConfig2A failed, can't set Service description".
    void setDescription(const COLstring& text);
    /// Makes the names, in order, the services this one needs; an empty vector changes nothing.
    /// Throws "While changing the service dependencies in SDMservice::setDependencies".
    void setDependencies(const COLvector<COLstring>& names);
    /// Sets the most file descriptors the service's process may open. Throws "While changing the
    /// service descriptor limit in SDMservice::setDescriptorLimit".
    void setDescriptorLimit(uint32_t limit);
    /// Sets how long the service manager waits for a start to report running. Throws "While
    /// changing the service start time-out in SDMservice::setStartTimeout".
    void setStartTimeout(uint32_t seconds);
    /// Has the service started again the seconds after its process failed. Throws "While
    /// changing the service restart in SDMservice::setRestartOnFailure".
    void setRestartOnFailure(uint32_t seconds);
    /// Removes the service, then its event-log source. Throws "Trying to uninstall service in
    /// SDMservice::deleteService()" (the source then stays).
    void deleteService();

private:
    /// Registers the service as an event-log source with that message file.
    void registerEventSource(const COLstring& messageFile);
    /// Removes the service's event-log source.
    void removeEventSource();

    struct SDMservicePrivate;
    std::unique_ptr<SDMservicePrivate> pMember;
};
