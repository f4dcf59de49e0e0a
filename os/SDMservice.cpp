// SDMservice.cpp - one installed service.
#include "SDMservice.h"

#include "COLdll.h"
#include "COLerror.h"
#include "PLTerror.h"
#include "PLTservice.h"
#include "REGregistry.h"
#include "SDMserviceManager.h"

#include <exception>
#include <string>

namespace {

// Installs, opens, configures, stops and deletes one operating-system service through a single
// handle that the constructor obtains and the destructor closes. Each configuration method changes
// one setting through that handle and throws the system error when the platform call fails. The
// service name is kept beside the handle because the event-log registry key is built from it:
// creation and each change of executable write that key, and deletion removes it. The registry is
// touched only after the matching service call has succeeded.
const char* const EventLogKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

/// Whether the executable path must be quoted to stay one word of the command line.
bool needsQuotes(const COLstring& path) {
    for (uint32_t i = 0; i < path.size(); ++i) {
        // A path such as C:\Program Files\k.exe returns true at index 10, the first blank, while
        // C:\kova\k.exe runs to the end and needs no quotes. The loop goes by size(), so a NUL
        // inside the text is seen too.
        switch (path[i]) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case '\v':
        case '\0':
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

struct SDMservice::SDMservicePrivate {
    // Zero means that no handle is held; both the constructor and the destructor test for it.
    PLTserviceHandle Handle = 0;
    COLstring Name;
};

SDMservice::SDMservice(SDMserviceManager& manager, const COLstring& name, bool create, bool automaticStart)
    : pMember(new SDMservicePrivate) {
    pMember->Name = name;
    if (!create) {
        pMember->Handle = PLTopenService(manager.handle(), name.c_str(), PLT_SERVICE_ALL_ACCESS);
        // Nothing has to be closed before this throw: no handle was obtained, and pMember frees
        // its own memory.
        if (pMember->Handle == 0) {
            COLthrowSystemError("Trying to OPEN service in SDMservice::SDMservice", __LINE__, __FILE__);
        }
        return;
    }
    pMember->Handle = PLTcreateService(manager.handle(), name.c_str(), name.c_str(), PLT_SERVICE_ALL_ACCESS,
                                       automaticStart ? PLT_SERVICE_AUTO_START : PLT_SERVICE_DEMAND_START,
                                       name.c_str(), nullptr);
    if (pMember->Handle == 0) {
        COLthrowSystemError("Trying to CREATE service in SDMservice::SDMservice", __LINE__, __FILE__);
    }
    // The service handle is already open here, so a registry failure has to pass through the
    // handler below before it leaves the constructor.
    try {
        registerEventSource(name);
    } catch (...) {
        // The destructor does not run for an object that was never made.
        PLTcloseServiceHandle(pMember->Handle);
        throw;
    }
}

void SDMservice::setDescriptorLimit(uint32_t limit) {
    // The limit is not checked here; a value the platform call rejects surfaces as the thrown
    // system error.
    if (!PLTsetServiceDescriptorLimit(pMember->Handle, limit)) {
        COLthrowSystemError("While changing the service descriptor limit in SDMservice::setDescriptorLimit",
                            __LINE__, __FILE__);
    }
}

void SDMservice::setStartTimeout(uint32_t seconds) {
    if (!PLTsetServiceStartTimeout(pMember->Handle, seconds)) {
        COLthrowSystemError("While changing the service start time-out in SDMservice::setStartTimeout",
                            __LINE__, __FILE__);
    }
}

void SDMservice::setRestartOnFailure(uint32_t seconds) {
    if (!PLTsetServiceRestartOnFailure(pMember->Handle, seconds)) {
        COLthrowSystemError("While changing the service restart in SDMservice::setRestartOnFailure", __LINE__,
                            __FILE__);
    }
}

// Destructors are noexcept by default, so without noexcept(false) the throw below would end the
// program.
SDMservice::~SDMservice() noexcept(false) {
    // The handle is copied out first so that the private state can be freed before the close,
    // which may throw.
    const PLTserviceHandle handle = pMember->Handle;
    pMember.reset();
    // Throwing while another exception unwinds the stack would call std::terminate, so in that
    // case a failed close is dropped silently.
    if (handle != 0 && !PLTcloseServiceHandle(handle) && std::uncaught_exceptions() == 0) {
        COLthrowSystemError("Trying to CLOSE service in SDMservice::~SDMservice()", __LINE__, __FILE__);
    }
}

void SDMservice::stop() {
    // The call needs somewhere to put the status, but the result is not used; a caller that must
    // know the outcome asks isRunning afterwards.
    PLTserviceStatus status;
    if (!PLTcontrolService(pMember->Handle, PLT_SERVICE_CONTROL_STOP, status)) {
        COLthrowSystemError("Trying to STOP service in SDMservice::stop()", __LINE__, __FILE__);
    }
}

bool SDMservice::isRunning() {
    PLTserviceStatus status;
    if (!PLTqueryServiceStatus(pMember->Handle, status)) {
        COLthrowSystemError("Trying to QUERY service status in SDMservice::isRunning()", __LINE__, __FILE__);
    }
    return status.CurrentState == PLT_SERVICE_RUNNING;
}

void SDMservice::setExecutable(const COLstring& path) {
    COLstring text = path;
    // Unquoted, C:\My App\k.exe could be read as the program C:\My with an argument, so the text
    // becomes "C:\My App\k.exe" with the quotes included.
    if (needsQuotes(path)) {
        text = "\"";
        text += path;
        text += "\"";
    }
    // The start type is passed as no change, and the dependencies and display name as null, so
    // only the command line is replaced.
    if (!PLTchangeServiceConfig(pMember->Handle, PLT_SERVICE_NO_CHANGE, text.c_str(), nullptr, nullptr)) {
        COLstring message = "While changing the executable file for a service to ";
        message += text;
        COLthrowSystemError(message.c_str(), __LINE__, __FILE__);
    }
    // This comes last so that a failed change leaves the event source naming the former
    // executable.
    registerEventSource(text);
}

void SDMservice::setServiceName(const COLstring& displayName) {
    // Only the display name changes. pMember->Name stays as it was, so the event-log key is still
    // found under the service name.
    if (!PLTchangeServiceConfig(pMember->Handle, PLT_SERVICE_NO_CHANGE, nullptr, nullptr,
                                displayName.c_str())) {
        COLthrowSystemError("While changing the service display name in SDMservice::setServiceName", __LINE__,
                            __FILE__);
    }
}

void SDMservice::setDescription(const COLstring& text) {
    // The library object has to stay in scope until the call below, because the function pointer
    // leads into that DLL.
    COLdll library;
    library.loadLibrary("ADVAPI32.DLL");
    const auto changeConfig2 =
        reinterpret_cast<PLTchangeServiceConfig2Function>(library.getProcAddress("ChangeServiceConfig2A"));
    if (changeConfig2 == nullptr) {
        return;
    }
    // The record's field is not const, but the text is only read.
    PLTserviceDescription record{const_cast<char*>(text.c_str())};
    // The second argument tells the function what kind of record it receives, so it must agree
    // with the type of record.
    if (changeConfig2(pMember->Handle, 1, &record) == 0) {
        COLthrowSystemError("Call to function ChangeServiceConfig2A failed, can't set Service description",
                            __LINE__, __FILE__);
    }
}

void SDMservice::setDependencies(const COLvector<COLstring>& names) {
    // On Windows an empty list would clear the existing dependencies, so the call is skipped
    // instead.
    if (names.size() == 0) {
        return;
    }
    // The platform call gets no length: each name ends in a zero byte and one more zero ends the
    // list. The names A and BC give A, 0, B, C, 0, 0, six bytes in all.
    std::string list;
    for (uint32_t i = 0; i < names.size(); ++i) {
        list.append(names[i].c_str());
        list += '\0';
    }
    list += '\0';
    if (!PLTchangeServiceConfig(pMember->Handle, PLT_SERVICE_NO_CHANGE, nullptr, list.c_str(), nullptr)) {
        COLthrowSystemError("While changing the service dependencies in SDMservice::setDependencies",
                            __LINE__, __FILE__);
    }
}

void SDMservice::deleteService() {
    // On Windows this only marks the service for deletion; it disappears once every open handle to
    // it is closed, including this object's.
    if (!PLTdeleteService(pMember->Handle)) {
        COLthrowSystemError("Trying to uninstall service in SDMservice::deleteService()", __LINE__, __FILE__);
    }
    removeEventSource();
}

void SDMservice::registerEventSource(const COLstring& messageFile) {
    REGregistry registry(REG_HKEY_LOCAL_MACHINE);
    COLstring path = EventLogKey;
    // EventLogKey ends in a backslash, so the name is appended directly: for KOVA the key ends in
    // Application\KOVA.
    path += pMember->Name;
    registry.openKey(path, true);
    // Writing the same value names again replaces what creation stored, which is how setExecutable
    // swaps the name for the real path.
    registry.writeString("EventMessageFile", messageFile);
    registry.writeInteger("TypesSupported", 7);
}

void SDMservice::removeEventSource() {
    REGregistry registry(REG_HKEY_LOCAL_MACHINE);
    // The parent key is opened, not the service's own, because the subkey is deleted by its name
    // relative to the open key.
    registry.openKey(EventLogKey, true);
    registry.deleteSubKey(pMember->Name);
}
