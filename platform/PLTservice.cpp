// PLTservice.cpp - the service database: services as systemd units, their run states, their control.
#include "PLTservice.h"

#include "PLTerror.h"
#include "PLTfileLock.h"
#include "PLThandle.h"
#include "PLTserviceLock.h"
#include "PLTserviceUnit.h"
#include "PLTstateFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// ---- Places

std::string unitDirectory() { return PLTstatePath("/etc/systemd/system", "systemd/system"); }

std::string unitPath(const std::string& name) { return unitDirectory() + "/" + name + ".service"; }

std::string wantsPath(const std::string& name) {
    return unitDirectory() + "/multi-user.target.wants/" + name + ".service";
}

std::string stateDirectory() { return PLTstatePath("/run/kova", ""); }

std::string statePath(const std::string& name) { return stateDirectory() + "/" + name + ".state"; }

// Never removed: a lock file replaced under a holder would let a second writer in.
std::string stateLockPath(const std::string& name) { return statePath(name) + ".lock"; }

// A name that can stand in a unit's file name and in Requires= as it is.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name[0] == '.') {
        return false;
    }
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '.' || c == ':' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The unit a dependency names: a service unless the name already says which kind of unit.
std::string dependencyUnit(const std::string& name) {
    static const char* const Suffixes[] = {".service", ".target", ".socket", ".mount", ".path", ".timer"};
    for (const char* suffix : Suffixes) {
        if (endsWith(name, suffix)) {
            return name;
        }
    }
    return name + ".service";
}

// ---- Handles

struct Handle {
    bool IsManager;
    std::string Name; // the service's; empty for the manager
    uint32_t Access;
};

struct HandleTable {
    std::mutex Mutex;
    std::unordered_map<PLTserviceHandle, Handle> Handles;
};

HandleTable& handleTable() {
    static HandleTable* const Table = new HandleTable;
    return *Table;
}

PLTserviceHandle addHandle(const Handle& handle) {
    const PLTserviceHandle id = PLTnewHandle();
    if (id == 0) {
        return 0;
    }
    HandleTable& table = handleTable();
    std::lock_guard<std::mutex> guard(table.Mutex);
    table.Handles.emplace(id, handle);
    return id;
}

bool findHandle(PLTserviceHandle id, bool manager, Handle& handle) {
    HandleTable& table = handleTable();
    std::lock_guard<std::mutex> guard(table.Mutex);
    auto found = table.Handles.find(id);
    if (found == table.Handles.end() || found->second.IsManager != manager) {
        return PLTfail(EBADF);
    }
    handle = found->second;
    return true;
}

// The service behind a service handle, when the handle holds the right.
bool serviceWithRight(PLTserviceHandle id, uint32_t right, Handle& handle) {
    if (!findHandle(id, false, handle)) {
        return false;
    }
    if ((handle.Access & right) != right) {
        return PLTfailWith(PLT_ERROR_ACCESS_DENIED);
    }
    return true;
}

bool unitDirectoryWritable() {
    if (::access(unitDirectory().c_str(), W_OK) != 0) {
        return PLTfail(errno);
    }
    return true;
}

// Serialises the changes this process makes to unit files.
std::mutex& unitMutex() {
    static std::mutex* const Mutex = new std::mutex;
    return *Mutex;
}

// ---- Unit contents

bool startTypeWord(uint32_t startType, const char*& word) {
    switch (startType) {
    case PLT_SERVICE_AUTO_START:
        word = "auto";
        return true;
    case PLT_SERVICE_DEMAND_START:
        word = "demand";
        return true;
    case PLT_SERVICE_DISABLED:
        word = "disabled";
        return true;
    default:
        return PLTfail(EINVAL);
    }
}

// Turns a NUL-separated dependency list into the unit names systemd takes.
bool dependencyUnits(const char* list, std::string& units) {
    units.clear();
    for (const char* name = list; *name != 0; name += std::char_traits<char>::length(name) + 1) {
        if (!validName(name)) {
            return PLTfail(EINVAL);
        }
        if (!units.empty()) {
            units += ' ';
        }
        units += dependencyUnit(name);
    }
    return true;
}

// Applies the given parts of a configuration to a unit; null or PLT_SERVICE_NO_CHANGE leaves a
// part alone. Nothing is changed when a value cannot be written.
bool configure(PLTserviceUnit& unit, uint32_t startType, const char* commandLine, const char* dependencies,
               const char* displayName) {
    const char* startWord = nullptr;
    std::string execStart;
    std::string units;
    std::string display;
    if ((startType != PLT_SERVICE_NO_CHANGE && !startTypeWord(startType, startWord)) ||
        (commandLine && !PLTescapeUnitCommandLine(commandLine, execStart)) ||
        (dependencies && !dependencyUnits(dependencies, units)) ||
        (displayName && !PLTescapeUnitText(displayName, display))) {
        return PLTfail(EINVAL);
    }
    if (startWord) {
        unit.set("Unit", "X-StartType", startWord);
    }
    if (displayName) {
        unit.set("Unit", "X-DisplayName", display);
    }
    if (dependencies && units.empty()) {
        unit.remove("Unit", "Requires");
        unit.remove("Unit", "After");
    } else if (dependencies) {
        unit.set("Unit", "Requires", units);
        unit.set("Unit", "After", units);
    }
    if (commandLine) {
        unit.set("Service", "ExecStart", execStart);
    }
    return true;
}

// Makes or removes the wants link that starts the service with the system.
bool setAutomaticStart(const std::string& name, bool automatic) {
    const std::string link = wantsPath(name);
    if (!automatic) {
        if (::unlink(link.c_str()) != 0 && errno != ENOENT) {
            return PLTfail(errno);
        }
        return true;
    }
    if (!PLTmakeDirectories(unitDirectory() + "/multi-user.target.wants")) {
        return false;
    }
    if (::symlink(unitPath(name).c_str(), link.c_str()) != 0 && errno != EEXIST) {
        return PLTfail(errno);
    }
    return true;
}

bool readUnit(const std::string& name, PLTserviceUnit& unit) {
    std::string text;
    if (!PLTreadWholeFile(unitPath(name), text)) {
        if (PLTlastError() == PLT_ERROR_FILE_NOT_FOUND) {
            return PLTfailWith(PLT_ERROR_SERVICE_DOES_NOT_EXIST);
        }
        return false;
    }
    unit.parse(text);
    return true;
}

// ---- Run state

// The record of the state file, when it can be read: state, process, start time, exit codes.
struct Record {
    unsigned State = 0;
    pid_t Pid = 0;
    uint64_t StartTime = 0;
    uint32_t Win32Exit = 0;
    uint32_t SpecificExit = 0;
};

// readable is false for a missing or damaged file (anyone may break it); fails only when the file
// is there and cannot be read.
bool readRecord(const std::string& name, Record& record, bool& readable) {
    readable = false;
    std::string text;
    if (!PLTreadWholeFile(statePath(name), text)) {
        return PLTlastError() == PLT_ERROR_FILE_NOT_FOUND;
    }
    unsigned state = 0;
    long long pid = 0;
    unsigned long long startTime = 0;
    unsigned win32Exit = 0;
    unsigned specificExit = 0;
    readable = std::sscanf(text.c_str(), "%u %lld %llu %u %u", &state, &pid, &startTime, &win32Exit,
                           &specificExit) == 5 &&
               pid > 0 && pid <= 0x7FFFFFFF;
    if (readable) {
        record = Record{state, static_cast<pid_t>(pid), startTime, win32Exit, specificExit};
    }
    return true;
}

// The service's status; livePid receives the process that reports for the service while it is
// not stopped, and stopTargets (when given) the processes that a stop control reaches. The state
// file says which state a live process reported; the service's lock says whether any process of
// it runs at all, so a record damaged, deleted or
// left by a process that has ended never makes a running service look stopped: it then counts
// as running (or as stopping, while the process that recorded its stop is still on its way out).
bool readState(const std::string& name, PLTserviceStatus& status, pid_t& livePid,
               std::vector<pid_t>* stopTargets = nullptr) {
    status = PLTserviceStatus();
    livePid = 0;
    std::vector<pid_t> targets;
    Record record;
    bool readable = false;
    if (!readRecord(name, record, readable)) {
        return false;
    }
    if (readable) {
        status.Win32ExitCode = record.Win32Exit;
        status.ServiceSpecificExitCode = record.SpecificExit;
    }
    const bool recordedLive = readable && PLTprocessLives(record.Pid, record.StartTime);
    uint32_t state = PLT_SERVICE_STOPPED;
    if (recordedLive && record.State != PLT_SERVICE_STOPPED) {
        state = record.State;
        livePid = record.Pid;
        targets.push_back(record.Pid);
    } else if (PLTserviceHasProcesses(name)) {
        // Only the process that said it stopped, still on its way out, makes the service stopping;
        // a record left by one that has ended says nothing of the processes that hold the lock now
        // (a new host that has not reported yet, or what an ended one left behind).
        const bool goingDown = recordedLive && record.State == PLT_SERVICE_STOPPED;
        state = goingDown ? PLT_SERVICE_STOP_PENDING : PLT_SERVICE_RUNNING;
        if (recordedLive) {
            livePid = record.Pid;
            targets.push_back(record.Pid);
        } else {
            targets = PLTmainProcesses(PLTserviceProcesses(name));
            livePid = targets.empty() ? 0 : targets.front();
        }
        if (livePid == 0 && !PLTserviceHasProcesses(name)) {
            state = PLT_SERVICE_STOPPED; // ended meanwhile
        }
    }
    if (stopTargets != nullptr) {
        *stopTargets = targets;
    }
    status.CurrentState = state;
    status.ControlsAccepted = (state == PLT_SERVICE_START_PENDING || state == PLT_SERVICE_RUNNING) ? 1 : 0;
    return true;
}

// Whether the state file leaves the service to another live process: one that has not recorded
// that it stopped. A missing or unreadable record claims nothing; a reused pid is told apart by
// its start time.
bool claimedByAnother(const std::string& name, pid_t self, uint64_t selfStart) {
    Record record;
    bool readable = false;
    if (!readRecord(name, record, readable) || !readable || record.State == PLT_SERVICE_STOPPED) {
        return false;
    }
    if (record.Pid == self && record.StartTime == selfStart) {
        return false;
    }
    return PLTprocessLives(record.Pid, record.StartTime);
}

} // namespace

PLTserviceHandle PLTopenServiceManager(uint32_t access) {
    const std::string directory = unitDirectory();
    if (!PLTplatformRoot().empty() && !PLTmakeDirectories(directory)) {
        return 0;
    }
    struct stat status;
    if (::stat(directory.c_str(), &status) != 0) {
        PLTfail(errno);
        return 0;
    }
    const uint32_t readRights = PLT_SC_MANAGER_CONNECT | 0x0004 | 0x0010 | 0x20000;
    if ((access & ~readRights) != 0 && !unitDirectoryWritable()) {
        return 0;
    }
    return addHandle(Handle{true, std::string(), access});
}

PLTserviceHandle PLTopenService(PLTserviceHandle manager, const char* name, uint32_t access) {
    Handle managerHandle;
    if (!findHandle(manager, true, managerHandle)) {
        return 0;
    }
    const std::string serviceName = name ? name : "";
    if (!validName(serviceName)) {
        PLTfail(EINVAL);
        return 0;
    }
    if (::access(unitPath(serviceName).c_str(), F_OK) != 0) {
        PLTfailWith(errno == ENOENT ? PLT_ERROR_SERVICE_DOES_NOT_EXIST : PLTerrorFromErrno(errno));
        return 0;
    }
    const uint32_t changeRights = PLT_SERVICE_CHANGE_CONFIG | PLT_SERVICE_DELETE | 0xC0000;
    if ((access & changeRights) != 0 && !unitDirectoryWritable()) {
        return 0;
    }
    return addHandle(Handle{false, serviceName, access});
}

PLTserviceHandle PLTcreateService(PLTserviceHandle manager, const char* name, const char* displayName,
                                  uint32_t access, uint32_t startType, const char* commandLine,
                                  const char* dependencies) {
    Handle managerHandle;
    if (!findHandle(manager, true, managerHandle)) {
        return 0;
    }
    if ((managerHandle.Access & PLT_SC_MANAGER_CREATE_SERVICE) == 0) {
        PLTfailWith(PLT_ERROR_ACCESS_DENIED);
        return 0;
    }
    const std::string serviceName = name ? name : "";
    if (!validName(serviceName) || commandLine == nullptr || startType == PLT_SERVICE_NO_CHANGE) {
        PLTfail(EINVAL);
        return 0;
    }
    PLTserviceUnit unit;
    unit.parse("[Unit]\n\n[Service]\nType=notify\n\n[Install]\nWantedBy=multi-user.target\n");
    if (!configure(unit, startType, commandLine, dependencies ? dependencies : "",
                   displayName ? displayName : serviceName.c_str())) {
        return 0;
    }
    unit.set("Service", "Environment", "KOVA_SERVICE_NAME=" + serviceName);
    unit.set("Service", "KillMode", "mixed");
    unit.set("Service", "TimeoutStopSec", "300");

    std::lock_guard<std::mutex> guard(unitMutex());
    if (!PLTcreateWholeFile(unitPath(serviceName), unit.text(), 0644)) {
        if (PLTlastError() == (PLT_ERRNO_BASE | EEXIST)) {
            PLTsetLastError(PLT_ERROR_SERVICE_EXISTS);
        }
        return 0;
    }
    if (!setAutomaticStart(serviceName, startType == PLT_SERVICE_AUTO_START)) {
        const uint32_t error = PLTlastError();
        ::unlink(unitPath(serviceName).c_str());
        PLTsetLastError(error);
        return 0;
    }
    return addHandle(Handle{false, serviceName, access});
}

bool PLTcloseServiceHandle(PLTserviceHandle handle) {
    HandleTable& table = handleTable();
    std::lock_guard<std::mutex> guard(table.Mutex);
    if (table.Handles.erase(handle) == 0) {
        return PLTfail(EBADF);
    }
    PLTreleaseHandle(handle);
    return true;
}

bool PLTchangeServiceConfig(PLTserviceHandle service, uint32_t startType, const char* commandLine,
                            const char* dependencies, const char* displayName) {
    Handle handle;
    if (!serviceWithRight(service, PLT_SERVICE_CHANGE_CONFIG, handle)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(unitMutex());
    PLTserviceUnit unit;
    if (!readUnit(handle.Name, unit) || !configure(unit, startType, commandLine, dependencies, displayName) ||
        !PLTreplaceWholeFile(unitPath(handle.Name), unit.text(), 0644)) {
        return false;
    }
    return startType == PLT_SERVICE_NO_CHANGE ||
           setAutomaticStart(handle.Name, startType == PLT_SERVICE_AUTO_START);
}

namespace {

// Sets the settings of the unit's [Service] section, each name to its value, in one write.
bool setServiceSettings(PLTserviceHandle service,
                        const std::vector<std::pair<const char*, std::string>>& settings) {
    Handle handle;
    if (!serviceWithRight(service, PLT_SERVICE_CHANGE_CONFIG, handle)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(unitMutex());
    PLTserviceUnit unit;
    if (!readUnit(handle.Name, unit)) {
        return false;
    }
    for (const auto& setting : settings) {
        unit.set("Service", setting.first, setting.second);
    }
    return PLTreplaceWholeFile(unitPath(handle.Name), unit.text(), 0644);
}

} // namespace

bool PLTsetServiceDescriptorLimit(PLTserviceHandle service, uint32_t limit) {
    return setServiceSettings(service, {{"LimitNOFILE", std::to_string(limit)}});
}

bool PLTsetServiceStartTimeout(PLTserviceHandle service, uint32_t seconds) {
    return setServiceSettings(service, {{"TimeoutStartSec", std::to_string(seconds)}});
}

bool PLTsetServiceRestartOnFailure(PLTserviceHandle service, uint32_t seconds) {
    return setServiceSettings(service, {{"Restart", "on-failure"}, {"RestartSec", std::to_string(seconds)}});
}

int PLTchangeServiceConfig2(PLTserviceHandle service, uint32_t infoLevel, void* info) {
    Handle handle;
    if (!serviceWithRight(service, PLT_SERVICE_CHANGE_CONFIG, handle)) {
        return 0;
    }
    if (infoLevel != 1 || info == nullptr) {
        return PLTfail(EINVAL);
    }
    const char* description = static_cast<PLTserviceDescription*>(info)->Description;
    if (description == nullptr) {
        return 1;
    }
    std::string escaped;
    if (!PLTescapeUnitText(description, escaped)) {
        return PLTfail(EINVAL);
    }
    std::lock_guard<std::mutex> guard(unitMutex());
    PLTserviceUnit unit;
    if (!readUnit(handle.Name, unit)) {
        return 0;
    }
    if (escaped.empty()) {
        unit.remove("Unit", "Description");
    } else {
        unit.set("Unit", "Description", escaped);
    }
    return PLTreplaceWholeFile(unitPath(handle.Name), unit.text(), 0644) ? 1 : 0;
}

bool PLTqueryServiceStatus(PLTserviceHandle service, PLTserviceStatus& status) {
    pid_t pid = 0;
    uint64_t startTime = 0;
    return PLTqueryServiceProcess(service, status, pid, startTime);
}

bool PLTqueryServiceProcess(PLTserviceHandle service, PLTserviceStatus& status, pid_t& processId,
                            uint64_t& startTime) {
    processId = 0;
    startTime = 0;
    Handle handle;
    if (!serviceWithRight(service, PLT_SERVICE_QUERY_STATUS, handle)) {
        return false;
    }
    if (::access(unitPath(handle.Name).c_str(), F_OK) != 0) {
        return PLTfailWith(PLT_ERROR_SERVICE_DOES_NOT_EXIST);
    }
    if (!readState(handle.Name, status, processId)) {
        return false;
    }
    if (processId != 0 && !PLTprocessStartTime(processId, startTime)) {
        // Gone since the state was read: what it left behind may still hold the service.
        if (!readState(handle.Name, status, processId)) {
            return false;
        }
        if (processId != 0 && !PLTprocessStartTime(processId, startTime)) {
            status = PLTserviceStatus();
            processId = 0;
            startTime = 0;
        }
    }
    return true;
}

bool PLTqueryServiceCommand(PLTserviceHandle service, std::vector<std::string>& arguments,
                            std::vector<std::string>& environment) {
    Handle handle;
    PLTserviceUnit unit;
    if (!serviceWithRight(service, PLT_SERVICE_QUERY_CONFIG, handle) || !readUnit(handle.Name, unit)) {
        return false;
    }
    std::string execStart;
    std::string variables;
    if (!unit.get("Service", "ExecStart", execStart) || !PLTsplitUnitWords(execStart, true, arguments) ||
        arguments.empty()) {
        return PLTfail(EBADMSG);
    }
    environment.clear();
    if (unit.get("Service", "Environment", variables) && !PLTsplitUnitWords(variables, false, environment)) {
        return PLTfail(EBADMSG);
    }
    return true;
}

bool PLTqueryServiceStartTimeout(PLTserviceHandle service, uint32_t& seconds) {
    seconds = 0;
    Handle handle;
    PLTserviceUnit unit;
    if (!serviceWithRight(service, PLT_SERVICE_QUERY_CONFIG, handle) || !readUnit(handle.Name, unit)) {
        return false;
    }
    std::string text;
    if (unit.get("Service", "TimeoutStartSec", text) && !text.empty() && text.size() <= 9 &&
        text.find_first_not_of("0123456789") == std::string::npos) {
        seconds = static_cast<uint32_t>(std::stoul(text));
    }
    return true;
}

bool PLTcontrolService(PLTserviceHandle service, uint32_t control, PLTserviceStatus& status) {
    uint32_t right = 0;
    if (control == PLT_SERVICE_CONTROL_STOP) {
        right = PLT_SERVICE_STOP;
    } else if (control == PLT_SERVICE_CONTROL_INTERROGATE) {
        right = PLT_SERVICE_INTERROGATE;
    } else {
        return PLTfail(EINVAL);
    }
    Handle handle;
    if (!serviceWithRight(service, right, handle)) {
        return false;
    }
    if (::access(unitPath(handle.Name).c_str(), F_OK) != 0) {
        return PLTfailWith(PLT_ERROR_SERVICE_DOES_NOT_EXIST);
    }
    pid_t pid = 0;
    std::vector<pid_t> targets;
    if (!readState(handle.Name, status, pid, &targets)) {
        return false;
    }
    if (status.CurrentState == PLT_SERVICE_STOPPED) {
        return PLTfailWith(PLT_ERROR_SERVICE_NOT_ACTIVE);
    }
    if (control != PLT_SERVICE_CONTROL_STOP) {
        return true;
    }
    if (targets.empty()) {
        return PLTfail(ESRCH); // processes that this one may not see
    }
    for (pid_t target : targets) {
        if (::kill(target, SIGTERM) != 0 && errno != ESRCH) {
            return PLTfail(errno);
        }
    }
    return true;
}

bool PLTdeleteService(PLTserviceHandle service) {
    Handle handle;
    if (!serviceWithRight(service, PLT_SERVICE_DELETE, handle)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(unitMutex());
    if (::unlink(unitPath(handle.Name).c_str()) != 0) {
        return errno == ENOENT ? PLTfailWith(PLT_ERROR_SERVICE_DOES_NOT_EXIST) : PLTfail(errno);
    }
    return setAutomaticStart(handle.Name, false);
}

bool PLTrecordServiceState(const char* name, uint32_t state, uint32_t win32ExitCode,
                           uint32_t serviceSpecificExitCode) {
    const std::string serviceName = name ? name : "";
    if (!validName(serviceName)) {
        return PLTfail(EINVAL);
    }
    uint64_t startTime = 0;
    if (!PLTprocessStartTime(::getpid(), startTime) || !PLTmakeDirectories(stateDirectory())) {
        return false;
    }
    const PLTfileLock lock(stateLockPath(serviceName));
    if (!lock.held()) {
        return false;
    }
    if (claimedByAnother(serviceName, ::getpid(), startTime)) {
        return true; // the service is another process's now: this report is not its state
    }
    const std::string line = std::to_string(state) + " " + std::to_string(::getpid()) + " " +
                             std::to_string(startTime) + " " + std::to_string(win32ExitCode) + " " +
                             std::to_string(serviceSpecificExitCode) + "\n";
    return PLTreplaceWholeFile(statePath(serviceName), line, 0644) &&
           PLTappendToFile(stateDirectory() + "/" + serviceName + ".status.log", line);
}

namespace {

// Reads the fields of /proc/<pid>/stat that the service database needs: the state (field 3), the
// parent (field 4) and the start time (field 22, in clock ticks since boot).
bool readProcessStat(pid_t pid, char& state, pid_t& parent, uint64_t& startTime) {
    if (pid <= 0) {
        return PLTfailWith(PLT_ERROR_FILE_NOT_FOUND);
    }
    std::string text;
    if (!PLTreadWholeFile("/proc/" + std::to_string(pid) + "/stat", text)) {
        return false;
    }
    // The command name in parentheses may hold anything, blanks and ")" included: the fields
    // are counted from its last ")".
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return PLTfail(EBADMSG);
    }
    int parentId = 0;
    unsigned long long ticks = 0;
    if (std::sscanf(text.c_str() + close + 1,
                    " %c %d %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu", &state,
                    &parentId, &ticks) != 3) {
        return PLTfail(EBADMSG);
    }
    parent = parentId;
    startTime = ticks;
    return true;
}

} // namespace

bool PLTprocessStartTime(pid_t pid, uint64_t& startTime) {
    char state = 0;
    pid_t parent = 0;
    uint64_t ticks = 0;
    if (!readProcessStat(pid, state, parent, ticks)) {
        return false;
    }
    if (state == 'Z' || state == 'X') {
        return PLTfailWith(PLT_ERROR_FILE_NOT_FOUND);
    }
    startTime = ticks;
    return true;
}

bool PLTprocessParent(pid_t pid, pid_t& parent) {
    char state = 0;
    uint64_t startTime = 0;
    return readProcessStat(pid, state, parent, startTime);
}

bool PLTprocessLives(pid_t pid, uint64_t startTime) {
    uint64_t liveStartTime = 0;
    return PLTprocessStartTime(pid, liveStartTime) && liveStartTime == startTime;
}
