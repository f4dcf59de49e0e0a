// PLTprocess.cpp - child processes known by handle: creation, stopping, waiting, exit code, times.
#include "PLTprocess.h"

#include "PLTcommandLine.h"
#include "PLTerror.h"
#include "PLThandle.h"
#include "PLTpipeEnd.h"
#include "PLTserviceLock.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

extern char** environ;

namespace {

// Called through syscall(): the C library's own declarations are not usable from C++ everywhere.
int openPidDescriptor(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

int sendSignal(int pidDescriptor, int signal) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidDescriptor, signal, nullptr, 0));
}

struct ProcessRecord {
    // Guards every field below but the two constants: signals and reaping take turns, so no
    // signal can go out once the process id is free for reuse.
    std::mutex Mutex;
    pid_t Pid = 0;
    int PidDescriptor = -1; // readable once the child has ended; closed with the record
    bool Reaped = false;
    bool Terminated = false; // PLTterminateProcess sent SIGKILL
    uint32_t TerminateCode = 0;
    uint32_t ExitCode = PLT_STILL_ACTIVE;
    PLTprocessTimes Times;

    ~ProcessRecord() {
        if (PidDescriptor >= 0) {
            close(PidDescriptor);
        }
    }
};

struct ProcessTable {
    std::mutex Mutex;
    std::unordered_map<uint32_t, std::shared_ptr<ProcessRecord>> Processes;
};

// Never destroyed: a worker may still wait for its child while the process exits.
ProcessTable& table() {
    static ProcessTable* Table = new ProcessTable;
    return *Table;
}

std::shared_ptr<ProcessRecord> find(uint32_t handle) {
    ProcessTable& processes = table();
    std::lock_guard<std::mutex> lock(processes.Mutex);
    auto found = processes.Processes.find(handle);
    if (found == processes.Processes.end()) {
        PLTsetLastErrorFromErrno(EBADF);
        return nullptr;
    }
    return found->second;
}

uint64_t monotonicNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 10000000u + static_cast<uint64_t>(now.tv_nsec) / 100u;
}

uint64_t hundredNanoseconds(const timeval& time) {
    return static_cast<uint64_t>(time.tv_sec) * 10000000u + static_cast<uint64_t>(time.tv_usec) * 10u;
}

// Reaps the child when it has ended; the caller holds the record's mutex.
void reapIfEnded(ProcessRecord& record) {
    if (record.Reaped) {
        return;
    }
    int status = 0;
    rusage usage = {};
    pid_t got;
    do {
        got = wait4(record.Pid, &status, WNOHANG, &usage);
    } while (got < 0 && errno == EINTR);
    if (got != record.Pid) {
        return;
    }
    record.Reaped = true;
    record.Times.Exit = monotonicNow();
    record.Times.Kernel = hundredNanoseconds(usage.ru_stime);
    record.Times.User = hundredNanoseconds(usage.ru_utime);
    if (WIFEXITED(status)) {
        record.ExitCode = static_cast<uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        record.ExitCode = record.Terminated && signal == SIGKILL ? record.TerminateCode
                                                                 : 128u + static_cast<uint32_t>(signal);
    }
}

// Sends the signal to the child's group, and to the child itself in case it has left the group;
// the caller holds the record's mutex and the child is not reaped.
bool signalGroup(ProcessRecord& record, int signal, bool alsoChild) {
    bool sent = kill(-record.Pid, signal) == 0;
    if (!sent && errno != ESRCH) {
        PLTsetLastErrorFromErrno(errno);
        return false;
    }
    if (alsoChild || !sent) {
        // Through the process's own descriptor: it names this child even if its id were free.
        if (sendSignal(record.PidDescriptor, signal) != 0 && errno != ESRCH) {
            PLTsetLastErrorFromErrno(errno);
            return false;
        }
    }
    return true;
}

void buildEnvironment(const char* block, std::vector<char*>* environment) {
    for (const char* entry = block; *entry != '\0'; entry += strlen(entry) + 1) {
        environment->push_back(const_cast<char*>(entry));
    }
    environment->push_back(nullptr);
}

// The program's file: relative paths are made absolute, because the child changes into its
// working directory before the program is looked up.
bool programPath(const std::string& name, std::string* path) {
    if (!PLTfindProgram(name, path)) {
        return false;
    }
    if ((*path)[0] != '/') {
        char directory[PATH_MAX];
        if (!getcwd(directory, sizeof directory)) {
            PLTsetLastErrorFromErrno(errno);
            return false;
        }
        *path = std::string(directory) + "/" + *path;
    }
    return true;
}

// Spawning on a prepared attribute set and file actions; false with the last error set.
bool spawn(const std::string& path, const std::vector<std::string>& arguments, char** environment,
           const char* workingDirectory, const int standard[3], pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int result = posix_spawn_file_actions_init(&actions);
    if (result != 0) {
        PLTsetLastErrorFromErrno(result);
        return false;
    }
    result = posix_spawnattr_init(&attributes);
    if (result != 0) {
        posix_spawn_file_actions_destroy(&actions);
        PLTsetLastErrorFromErrno(result);
        return false;
    }
    for (int slot = 0; slot < 3 && result == 0; ++slot) {
        result = posix_spawn_file_actions_adddup2(&actions, standard[slot], slot);
    }
    // Whatever else is open, even without close-on-exec, stays behind, except the lock of the
    // service this process belongs to: the child is one of the service's processes too.
    const int serviceLock = PLTserviceLockDescriptor();
    int firstClosed = PLTinheritedServiceLockDescriptor;
    if (result == 0 && serviceLock >= 0) {
        result = posix_spawn_file_actions_adddup2(&actions, serviceLock, PLTinheritedServiceLockDescriptor);
        firstClosed = PLTinheritedServiceLockDescriptor + 1;
    }
    if (result == 0) {
        result = posix_spawn_file_actions_addclosefrom_np(&actions, firstClosed);
    }
    if (result == 0 && workingDirectory && *workingDirectory) {
        result = posix_spawn_file_actions_addchdir_np(&actions, workingDirectory);
    }
    sigset_t signals;
    if (result == 0) {
        sigfillset(&signals);
        result = posix_spawnattr_setsigdefault(&attributes, &signals);
    }
    if (result == 0) {
        // A blocked SIGTERM would survive the exec and make the polite stop useless.
        sigemptyset(&signals);
        result = posix_spawnattr_setsigmask(&attributes, &signals);
    }
    if (result == 0) {
        result = posix_spawnattr_setpgroup(&attributes, 0);
    }
    if (result == 0) {
        result = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                           POSIX_SPAWN_SETSIGMASK);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    if (result == 0) {
        result = posix_spawn(pid, path.c_str(), &actions, &attributes, argv.data(), environment);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        PLTsetLastErrorFromErrno(result);
        return false;
    }
    return true;
}

// A child whose handle is closed while it runs: reaped in the background when it ends.
void reapLater(std::shared_ptr<ProcessRecord> record) {
    std::thread([record] {
        pollfd ended = {record->PidDescriptor, POLLIN, 0};
        while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> lock(record->Mutex);
        reapIfEnded(*record);
    }).detach();
}

} // namespace

bool PLTcreateProcess(const std::vector<std::string>& arguments, const char* environmentBlock,
                      const char* workingDirectory, const PLTstartupInformation& startup,
                      PLTprocessInformation* information) {
    if (arguments.empty()) {
        PLTsetLastError(PLT_ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::string path;
    if (!programPath(arguments[0], &path)) {
        return false;
    }
    // Held until the child has its copies, even if another thread closes a handle meanwhile.
    std::shared_ptr<PLTpipeEnd> ends[3] = {PLTfindPipeEnd(startup.StandardInput),
                                           PLTfindPipeEnd(startup.StandardOutput),
                                           PLTfindPipeEnd(startup.StandardError)};
    int standard[3];
    for (int slot = 0; slot < 3; ++slot) {
        if (!ends[slot]) {
            return false;
        }
        standard[slot] = ends[slot]->Descriptor;
    }
    std::vector<char*> environment;
    if (environmentBlock) {
        buildEnvironment(environmentBlock, &environment);
    }
    const uint32_t handle = PLTnewHandle();
    if (!handle) {
        return false;
    }
    pid_t pid = 0;
    if (!spawn(path, arguments, environmentBlock ? environment.data() : environ, workingDirectory, standard,
               &pid)) {
        PLTreleaseHandle(handle);
        return false;
    }
    auto record = std::make_shared<ProcessRecord>();
    record->Pid = pid;
    record->Times.Creation = monotonicNow();
    record->PidDescriptor = openPidDescriptor(pid);
    if (record->PidDescriptor < 0) {
        const int error = errno;
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        PLTreleaseHandle(handle);
        PLTsetLastErrorFromErrno(error);
        return false;
    }
    {
        ProcessTable& processes = table();
        std::lock_guard<std::mutex> lock(processes.Mutex);
        processes.Processes.emplace(handle, record);
    }
    information->ProcessHandle = handle;
    information->ProcessId = static_cast<uint32_t>(pid);
    return true;
}

bool PLTgenerateCtrlBreak(uint32_t process) {
    std::shared_ptr<ProcessRecord> record = find(process);
    if (!record) {
        return false;
    }
    std::lock_guard<std::mutex> lock(record->Mutex);
    return record->Reaped || signalGroup(*record, SIGTERM, false);
}

bool PLTterminateProcess(uint32_t process, uint32_t exitCode) {
    std::shared_ptr<ProcessRecord> record = find(process);
    if (!record) {
        return false;
    }
    std::lock_guard<std::mutex> lock(record->Mutex);
    if (record->Reaped) {
        return true;
    }
    if (!record->Terminated) {
        record->Terminated = true;
        record->TerminateCode = exitCode;
    }
    return signalGroup(*record, SIGKILL, true);
}

uint32_t PLTwaitForProcess(uint32_t process, uint32_t milliseconds) {
    std::shared_ptr<ProcessRecord> record = find(process);
    if (!record) {
        return PLT_WAIT_FAILED;
    }
    {
        std::lock_guard<std::mutex> lock(record->Mutex);
        if (record->Reaped) {
            return PLT_WAIT_OBJECT_0;
        }
    }
    // The descriptor turns readable when the child ends; it is not reaped before that, so the
    // wait needs no lock.
    pollfd ended = {record->PidDescriptor, POLLIN, 0};
    const bool infinite = milliseconds == PLT_INFINITE;
    const uint64_t deadline = monotonicNow() + uint64_t(milliseconds) * 10000u;
    for (;;) {
        int timeout = -1;
        if (!infinite) {
            const uint64_t now = monotonicNow();
            const uint64_t left = deadline > now ? (deadline - now + 9999u) / 10000u : 0;
            timeout = left > INT_MAX ? INT_MAX : static_cast<int>(left);
        }
        const int ready = poll(&ended, 1, timeout);
        if (ready > 0) {
            break;
        }
        if (ready < 0 && errno != EINTR) {
            PLTsetLastErrorFromErrno(errno);
            return PLT_WAIT_FAILED;
        }
        if (ready == 0 && !infinite && monotonicNow() >= deadline) {
            return PLT_WAIT_TIMEOUT;
        }
    }
    std::lock_guard<std::mutex> lock(record->Mutex);
    reapIfEnded(*record);
    return PLT_WAIT_OBJECT_0;
}

bool PLTgetExitCodeProcess(uint32_t process, uint32_t* exitCode) {
    std::shared_ptr<ProcessRecord> record = find(process);
    if (!record) {
        return false;
    }
    std::lock_guard<std::mutex> lock(record->Mutex);
    *exitCode = record->ExitCode;
    return true;
}

bool PLTgetProcessTimes(uint32_t process, PLTprocessTimes* times) {
    std::shared_ptr<ProcessRecord> record = find(process);
    if (!record) {
        return false;
    }
    std::lock_guard<std::mutex> lock(record->Mutex);
    *times = record->Times;
    return true;
}

bool PLTcloseProcess(uint32_t process) {
    std::shared_ptr<ProcessRecord> record;
    {
        ProcessTable& processes = table();
        std::lock_guard<std::mutex> lock(processes.Mutex);
        auto found = processes.Processes.find(process);
        if (found == processes.Processes.end()) {
            PLTsetLastErrorFromErrno(EBADF);
            return false;
        }
        record = std::move(found->second);
        processes.Processes.erase(found);
    }
    PLTreleaseHandle(process);
    std::lock_guard<std::mutex> lock(record->Mutex);
    reapIfEnded(*record);
    if (!record->Reaped) {
        reapLater(record);
    }
    return true;
}
