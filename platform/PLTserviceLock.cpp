// PLTserviceLock.cpp - a service's processes known by what they hold; one command at a time on a
// service.
#include "PLTserviceLock.h"

#include "PLTerror.h"
#include "PLTservice.h"
#include "PLTstateFiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Above the standard descriptors and the one children inherit, so that handing it on as
// descriptor 3 never overwrites another of the child's.
const int LowestLockDescriptor = 10;

std::string stateDirectory() { return PLTstatePath("/run/kova", ""); }

// A unit name cannot reach outside the state directory.
bool usableName(const std::string& name) {
    // Refuses an empty name, a leading dot (so ".." too) and any slash, while "a.b" passes. Each
    // entry point checks this before it builds a path from the name.
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

std::string processLockPath(const std::string& name) { return stateDirectory() + "/" + name + ".lock"; }

// Kept apart from the process lock, which a running service holds throughout: a stop command could
// never get that one.
std::string commandLockPath(const std::string& name) {
    return stateDirectory() + "/" + name + ".command.lock";
}

// Opens the file (making it and its directory when missing), close-on-exec; -1 with the last
// error set.
int openLockFile(const std::string& path) {
    if (!PLTmakeDirectories(stateDirectory())) {
        return -1;
    }
    // There is no O_TRUNC or O_EXCL, so an existing file is opened as it is and all callers lock
    // the same inode.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        PLTfail(errno);
    }
    return descriptor;
}

// Tries the lock every few milliseconds until it is had or seconds have passed.
bool lockWithin(int descriptor, int operation, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (::flock(descriptor, operation | LOCK_NB) == 0) {
            return true;
        }
        // A busy lock or an interrupting signal leads to another try; any other error ends the
        // wait at once.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return PLTfail(errno);
        }
        // Checked only after a try, so a limit of zero still makes one attempt.
        if (std::chrono::steady_clock::now() >= deadline) {
            return PLTfail(EWOULDBLOCK);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The process locks this process holds. The descriptors stay open on purpose, since closing them
// could let the locks go.
struct Joined {
    std::mutex Mutex;
    std::map<std::string, int> Descriptors; // by lock file path
    int Last = -1;
};

Joined& joined() {
    // Never deleted, so it stays usable while static objects are destroyed at exit.
    static Joined* const Instance = new Joined;
    return *Instance;
}

// Gives 0 when the parent cannot be read; PLTmainProcesses then finds no such pid in its list and
// counts the process as a main one.
pid_t parentOf(pid_t pid) {
    pid_t parent = 0;
    return PLTprocessParent(pid, parent) ? parent : 0;
}

bool numeric(const char* name) {
    if (*name == 0) {
        return false;
    }
    for (; *name != 0; ++name) {
        if (*name < '0' || *name > '9') {
            return false;
        }
    }
    return true;
}

// Whether one of the process's descriptors is open on the file.
bool holdsFile(const std::string& process, dev_t device, ino_t inode) {
    // The entries here are links to the open files, so stat below follows each to the file itself.
    // Comparing device and inode finds the lock however its path was written.
    const std::string directory = "/proc/" + process + "/fd";
    DIR* descriptors = ::opendir(directory.c_str());
    // A process that has ended, or whose descriptors may not be read, counts as not holding the
    // file.
    if (descriptors == nullptr) {
        return false;
    }
    bool holds = false;
    while (dirent* entry = ::readdir(descriptors)) {
        struct stat status;
        if (numeric(entry->d_name) && ::stat((directory + "/" + entry->d_name).c_str(), &status) == 0 &&
            status.st_dev == device && status.st_ino == inode) {
            holds = true;
            break;
        }
    }
    ::closedir(descriptors);
    return holds;
}

} // namespace

bool PLTjoinService(const char* name) {
    const std::string serviceName = name ? name : "";
    if (!usableName(serviceName)) {
        return PLTfail(EINVAL);
    }
    const std::string path = processLockPath(serviceName);
    Joined& state = joined();
    std::lock_guard<std::mutex> guard(state.Mutex);
    // A flock belongs to the open file description, so opening the file again would make the
    // process wait on its own lock. A repeated join only updates Last.
    auto found = state.Descriptors.find(path);
    if (found != state.Descriptors.end()) {
        state.Last = found->second;
        return true;
    }
    const int opened = openLockFile(path);
    if (opened < 0) {
        return false;
    }
    // The duplicate takes the lowest free number from 10 up, so 5 may become 10. It shares the
    // open file description, so the first descriptor can be closed.
    const int descriptor = ::fcntl(opened, F_DUPFD_CLOEXEC, LowestLockDescriptor);
    const int dupError = errno;
    ::close(opened);
    if (descriptor < 0) {
        return PLTfail(dupError);
    }
    // A look at whether the service runs holds a shared lock for an instant.
    if (!lockWithin(descriptor, LOCK_EX, std::chrono::seconds(1))) {
        // Saved so that the caller sees why the lock failed, whatever the close does to the last
        // error.
        const uint32_t error = PLTlastError();
        ::close(descriptor);
        PLTsetLastError(error);
        return false;
    }
    state.Descriptors[path] = descriptor;
    state.Last = descriptor;
    return true;
}

int PLTserviceLockDescriptor() {
    Joined& state = joined();
    std::lock_guard<std::mutex> guard(state.Mutex);
    return state.Last;
}

bool PLTserviceHasProcesses(const std::string& name) {
    if (!usableName(name)) {
        return false;
    }
    // Opened without O_CREAT, so that asking about a service leaves no file behind.
    const int descriptor = ::open(processLockPath(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false; // never made: no process of the service ever ran here
    }
    int result;
    do {
        // Shared locks do not conflict with each other, so simultaneous looks do not mistake one
        // another for a running service. If the lock is had, the close below releases it.
        result = ::flock(descriptor, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    const bool held = result != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

std::vector<pid_t> PLTserviceProcesses(const std::string& name) {
    std::vector<pid_t> found;
    struct stat lock;
    if (!usableName(name) || ::stat(processLockPath(name).c_str(), &lock) != 0) {
        return found;
    }
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return found;
    }
    while (dirent* entry = ::readdir(processes)) {
        if (numeric(entry->d_name) && holdsFile(entry->d_name, lock.st_dev, lock.st_ino)) {
            found.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
        }
    }
    ::closedir(processes);
    // readdir promises no order; sorting gives ascending pids.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<pid_t> PLTmainProcesses(const std::vector<pid_t>& processes) {
    std::vector<pid_t> main;
    for (pid_t pid : processes) {
        // With processes 100, 101 and 205 whose parents are 1, 100 and 101, only 100 is kept.
        if (std::find(processes.begin(), processes.end(), parentOf(pid)) == processes.end()) {
            main.push_back(pid);
        }
    }
    return main;
}

PLTserviceCommandLock::PLTserviceCommandLock(const std::string& name, int seconds) {
    if (!usableName(name)) {
        PLTfail(EINVAL);
        return;
    }
    // Each object opens its own file description, so two of them for one service exclude each
    // other even within a process.
    const int descriptor = openLockFile(commandLockPath(name));
    if (descriptor < 0) {
        return;
    }
    if (!lockWithin(descriptor, LOCK_EX, std::chrono::seconds(seconds))) {
        const uint32_t error = PLTlastError();
        ::close(descriptor);
        PLTsetLastError(error);
        return;
    }
    // Set only once the lock is had, so held() stays false after every early return.
    Descriptor = descriptor;
}

PLTserviceCommandLock::~PLTserviceCommandLock() {
    if (Descriptor >= 0) {
        ::close(Descriptor);
    }
}
