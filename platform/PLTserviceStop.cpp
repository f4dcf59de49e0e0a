// PLTserviceStop.cpp - stopping a service as a service manager does.
#include "PLTserviceStop.h"

#include "PLTerror.h"
#include "PLTservice.h"
#include "PLTserviceLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool ended(const char* name, pid_t pid, uint64_t startTime) {
    return !PLTserviceHasProcesses(name) && !PLTprocessLives(pid, startTime);
}

bool waitForEnd(const char* name, pid_t pid, uint64_t startTime, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ended(name, pid, startTime)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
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

// SIGKILL to the process's group when it leads one, else to the process; never to the caller or
// its own group.
void killGroupOf(pid_t pid) {
    if (pid <= 0 || pid == ::getpid()) {
        return;
    }
    const pid_t group = ::getpgid(pid);
    ::kill(group == pid && group != ::getpgrp() ? -pid : pid, SIGKILL);
}

} // namespace

bool PLTkillServiceProcesses(const char* name, pid_t pid, uint64_t startTime) {
    std::vector<pid_t> targets = PLTserviceProcesses(name);
    if (PLTprocessLives(pid, startTime) && std::find(targets.begin(), targets.end(), pid) == targets.end()) {
        targets.push_back(pid);
    }
    targets.erase(std::remove(targets.begin(), targets.end(), ::getpid()), targets.end());
    // Stopped first, so that none starts another process between the look and the kill.
    for (pid_t target : targets) {
        ::kill(target, SIGSTOP);
    }
    for (pid_t target : targets) {
        // A child in a group of its own that closed the lock would outlive its parent's group.
        for (pid_t child : children(target)) {
            killGroupOf(child);
        }
        killGroupOf(target);
        ::kill(target, SIGKILL);
    }
    return waitForEnd(name, pid, startTime, PLTlastResortSeconds);
}

bool PLTstopServiceAndWait(const char* name, int seconds, PLTserviceStopResult& result) {
    result = PLTserviceStopResult::NotStopped;
    const PLTownedServiceHandle manager(PLTopenServiceManager(PLT_SC_MANAGER_CONNECT));
    if (manager.get() == 0) {
        return false;
    }
    const PLTownedServiceHandle service(
        PLTopenService(manager.get(), name, PLT_SERVICE_QUERY_STATUS | PLT_SERVICE_STOP));
    if (service.get() == 0) {
        // A name that no unit can have names no installed service either.
        const uint32_t error = PLTlastError();
        if (error == PLT_ERROR_SERVICE_DOES_NOT_EXIST || error == (PLT_ERRNO_BASE | EINVAL)) {
            result = PLTserviceStopResult::NotInstalled;
            return true;
        }
        return false;
    }
    PLTserviceStatus status;
    pid_t pid = 0;
    uint64_t startTime = 0;
    if (!PLTqueryServiceProcess(service.get(), status, pid, startTime)) {
        return false;
    }
    if (status.CurrentState == PLT_SERVICE_STOPPED) {
        result = PLTserviceStopResult::NotStarted;
        return true;
    }
    if (status.CurrentState != PLT_SERVICE_STOP_PENDING) {
        // A process that cannot be told (it ended meanwhile, or may not be signalled) is left to
        // the wait and the last resort.
        PLTserviceStatus before;
        PLTcontrolService(service.get(), PLT_SERVICE_CONTROL_STOP, before);
    }
    const bool stopped =
        waitForEnd(name, pid, startTime, seconds) || PLTkillServiceProcesses(name, pid, startTime);
    result = stopped ? PLTserviceStopResult::Stopped : PLTserviceStopResult::NotStopped;
    return true;
}
