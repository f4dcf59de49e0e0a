// PLThost.cpp - host names and IPv4 addresses: blocking look-ups and look-ups reported to a window.
//
// An asynchronous look-up runs getaddrinfo on a thread of its own, so that a slow name server
// holds back no other look-up. The caller's buffer is written under the task table's lock and only
// while the task is still in the table, so a cancelled task never touches it.
#include "PLThost.h"

#include "PLTerror.h"
#include "PLThandle.h"
#include "PLTmessageQueue.h"
#include "PLTsocket.h"
#include "PLTwindow.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

struct Task {
    uint32_t Handle = 0;
    uint32_t Window = 0;
    uint32_t Message = 0;
    std::string Name;
    void* Buffer = nullptr;
    uint32_t Length = 0;
};

struct Tasks {
    std::mutex Mutex;
    std::unordered_map<uint32_t, Task> Pending;
};

// Never destroyed: a look-up thread may still end after static destruction.
Tasks& tasks() {
    static Tasks* Instance = new Tasks;
    return *Instance;
}

// The error number of a getaddrinfo or getnameinfo result.
uint32_t lookupError(int result, int errnoValue) {
    switch (result) {
    case EAI_AGAIN:
        return PLT_WSATRY_AGAIN;
    case EAI_MEMORY:
        return PLT_ERRNO_BASE | ENOMEM;
    case EAI_SYSTEM:
        return PLTerrorFromErrno(errnoValue);
    default:
        // No name, no address of the family asked for, or the name server's final refusal.
        return PLT_WSAHOST_NOT_FOUND;
    }
}

struct Addresses {
    std::string Name;
    std::vector<uint32_t> List;
};

// The official name and the IPv4 addresses of the host, without repeats; 0 or an error number.
uint32_t lookUp(const std::string& name, Addresses* found) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    const int status = getaddrinfo(name.c_str(), nullptr, &hints, &result);
    if (status != 0) {
        return lookupError(status, errno);
    }
    for (addrinfo* entry = result; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) {
            continue;
        }
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        bool known = false;
        for (uint32_t seen : found->List) {
            known = known || seen == address;
        }
        if (!known) {
            found->List.push_back(address);
        }
    }
    found->Name = result && result->ai_canonname ? result->ai_canonname : name;
    freeaddrinfo(result);
    return found->List.empty() ? uint32_t(PLT_WSAHOST_NOT_FOUND) : 0;
}

size_t alignUp(size_t offset) {
    const size_t alignment = alignof(char*);
    return (offset + alignment - 1) / alignment * alignment;
}

// Writes the entry into the buffer: the entry, the address list, the alias list, the addresses,
// then the name. Returns the length used, or the length needed (with *fits false).
uint32_t writeEntry(const Addresses& found, void* buffer, uint32_t length, bool* fits) {
    const size_t count = found.List.size();
    const size_t addressList = alignUp(sizeof(PLThostEntry));
    const size_t aliasList = addressList + (count + 1) * sizeof(char*);
    const size_t addresses = aliasList + sizeof(char*);
    const size_t name = addresses + count * 4;
    const size_t needed = name + found.Name.size() + 1;
    *fits = needed <= length;
    if (!*fits) {
        return static_cast<uint32_t>(needed);
    }
    char* base = static_cast<char*>(buffer);
    auto* entry = reinterpret_cast<PLThostEntry*>(base);
    auto** addressPointers = reinterpret_cast<char**>(base + addressList);
    auto** aliasPointers = reinterpret_cast<char**>(base + aliasList);
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(base + addresses + i * 4, &found.List[i], 4);
        addressPointers[i] = base + addresses + i * 4;
    }
    addressPointers[count] = nullptr;
    aliasPointers[0] = nullptr;
    std::memcpy(base + name, found.Name.c_str(), found.Name.size() + 1);
    entry->Name = base + name;
    entry->Aliases = aliasPointers;
    entry->AddressType = PLT_AF_INET;
    entry->Length = 4;
    entry->Addresses = addressPointers;
    return static_cast<uint32_t>(needed);
}

void runLookUp(uint32_t handle, std::string name) {
    Addresses found;
    uint32_t error = lookUp(name, &found);
    Tasks& all = tasks();
    std::lock_guard<std::mutex> lock(all.Mutex);
    auto task = all.Pending.find(handle);
    if (task == all.Pending.end()) {
        return; // cancelled
    }
    uint32_t length = 0;
    if (!error) {
        bool fits = false;
        length = writeEntry(found, task->second.Buffer, task->second.Length, &fits);
        if (!fits) {
            error = PLT_WSAENOBUFS;
        }
    }
    // Queued while the task is still listed, so a cancel either comes first or finds nothing.
    PLTqueueNotification(task->second.Window, task->second.Message, handle,
                         (length & 0xFFFF) | (PLTselectErrorWord(error) << 16));
    all.Pending.erase(task);
    PLTreleaseHandle(handle);
}

} // namespace

uint32_t PLTasyncGetHostByName(uint32_t window, uint32_t message, const char* name, void* buffer,
                               uint32_t length) {
    if (!name || !buffer) {
        PLTsetLastError(PLT_ERRNO_BASE | EINVAL);
        return 0;
    }
    if (!PLTisWindow(window)) {
        PLTsetLastError(PLT_ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const uint32_t handle = PLTnewHandle();
    if (!handle) {
        return 0;
    }
    Task task;
    task.Handle = handle;
    task.Window = window;
    task.Message = message;
    task.Name = name;
    task.Buffer = buffer;
    task.Length = length;
    Tasks& all = tasks();
    {
        std::lock_guard<std::mutex> lock(all.Mutex);
        all.Pending.emplace(handle, task);
    }
    try {
        std::thread(runLookUp, handle, task.Name).detach();
    } catch (const std::system_error& error) {
        std::lock_guard<std::mutex> lock(all.Mutex);
        all.Pending.erase(handle);
        PLTreleaseHandle(handle);
        PLTsetLastErrorFromErrno(error.code().value());
        return 0;
    }
    return handle;
}

int PLTcancelAsyncRequest(uint32_t task) {
    Tasks& all = tasks();
    std::lock_guard<std::mutex> lock(all.Mutex);
    if (all.Pending.erase(task) == 0) {
        PLTsetLastError(PLT_ERRNO_BASE | EINVAL);
        return -1;
    }
    PLTreleaseHandle(task);
    return 0;
}

bool PLTgetHostByName(const char* name, uint32_t* address) {
    if (!name || !address) {
        PLTsetLastError(PLT_ERRNO_BASE | EINVAL);
        return false;
    }
    Addresses found;
    const uint32_t error = lookUp(name, &found);
    if (error) {
        PLTsetLastError(error);
        return false;
    }
    *address = found.List.front();
    return true;
}

bool PLTgetHostByAddress(uint32_t address, std::string* name) {
    if (!name) {
        PLTsetLastError(PLT_ERRNO_BASE | EINVAL);
        return false;
    }
    sockaddr_in system{};
    system.sin_family = AF_INET;
    system.sin_addr.s_addr = address;
    char host[NI_MAXHOST];
    const int status = getnameinfo(reinterpret_cast<const sockaddr*>(&system), sizeof system, host,
                                   sizeof host, nullptr, 0, NI_NAMEREQD);
    if (status != 0) {
        PLTsetLastError(lookupError(status, errno));
        return false;
    }
    *name = host;
    return true;
}

bool PLTgetHostName(char* buffer, uint32_t size) {
    if (!buffer || size == 0) {
        PLTsetLastError(PLT_ERRNO_BASE | EINVAL);
        return false;
    }
    if (gethostname(buffer, size) != 0) {
        PLTsetLastErrorFromErrno(errno);
        return false;
    }
    // A name that was cut may come without its terminating zero.
    if (std::memchr(buffer, 0, size) == nullptr) {
        buffer[size - 1] = 0;
        PLTsetLastError(PLT_ERRNO_BASE | ENAMETOOLONG);
        return false;
    }
    return true;
}
