// PLTlibrary.cpp - loading shared libraries at run time and binding their functions by name.
#include "PLTlibrary.h"

#include "PLTconsole.h"
#include "PLTerror.h"
#include "PLTfileSystem.h"
#include "PLThandle.h"
#include "PLTservice.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

struct BuiltinExport {
    const char* Name;
    void* Address;
};

// Exports has a fixed size, and unused places hold a null Name that the search in
// PLTgetProcAddress skips.
struct BuiltinLibrary {
    const char* FileName;
    BuiltinExport Exports[2];
};

// Compares the whole name without regard to case: "KERNEL32.DLL" matches, but "kernel32" or a name
// with a directory does not. The result points into a static table, so it stays valid and nobody
// frees it.
const BuiltinLibrary* findBuiltin(const char* fileName) {
    static const BuiltinLibrary Builtins[] = {
        {"kernel32.dll",
         {{"GetConsoleWindow", reinterpret_cast<void*>(&PLTgetConsoleWindow)}, {nullptr, nullptr}}},
        {"user32.dll", {{"MessageBoxA", reinterpret_cast<void*>(&PLTmessageBox)}, {nullptr, nullptr}}},
        {"advapi32.dll",
         {{"ChangeServiceConfig2A", reinterpret_cast<void*>(&PLTchangeServiceConfig2)}, {nullptr, nullptr}}},
    };
    for (const BuiltinLibrary& builtin : Builtins) {
        if (::strcasecmp(builtin.FileName, fileName) == 0) {
            return &builtin;
        }
    }
    return nullptr;
}

// A loaded library: a loader handle or a built-in one.
struct Library {
    // Exactly one of the two is non-null. Loaded stands for one dlopen reference, which
    // PLTfreeLibrary gives back.
    void* Loaded;
    const BuiltinLibrary* Builtin;
};

struct LibraryTable {
    std::mutex Mutex;
    std::unordered_map<uint32_t, Library> Libraries;
};

// Never destroyed: libraries may be released by destructors that run at exit.
LibraryTable& libraryTable() {
    static LibraryTable* const Table = new LibraryTable;
    return *Table;
}

// Returns 0 with the last error left by PLTnewHandle when no handle is free; the caller then still
// owns the dlopen reference.
uint32_t addLibrary(const Library& library) {
    const uint32_t handle = PLTnewHandle();
    if (handle == 0) {
        return 0;
    }
    LibraryTable& table = libraryTable();
    std::lock_guard<std::mutex> guard(table.Mutex);
    table.Libraries.emplace(handle, library);
    return handle;
}

bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// Sets the last error for a failed dlopen: "not found" when the loader found no file (for the
// library itself or one it needs), "not a loadable file" otherwise.
void setLoadError() {
    // dlerror clears its message when read, so it is called once and the text kept. The text is
    // all that tells the two cases apart.
    const char* reason = ::dlerror();
    if (reason == nullptr || std::strstr(reason, "No such file or directory") != nullptr) {
        PLTsetLastErrorFromErrno(ENOENT);
    } else {
        PLTsetLastErrorFromErrno(ENOEXEC);
    }
}

// "_name@12", the decorated form of a Windows API export, as "name": our libraries export
// undecorated names.
std::string undecoratedName(const char* name) {
    std::string result = name;
    const std::string::size_type at = result.rfind('@');
    // Only a non-empty, all-digit tail is cut: "_name@12" becomes "_name" here and "name" below,
    // while "name@" and "name@1a" keep their tails.
    if (at != std::string::npos && at + 1 < result.size() &&
        result.find_first_not_of("0123456789", at + 1) == std::string::npos) {
        result.erase(at);
    }
    if (!result.empty() && result[0] == '_') {
        result.erase(0, 1);
    }
    return result;
}

} // namespace

uint32_t PLTloadLibrary(const char* fileName) {
    if (fileName == nullptr || *fileName == 0) {
        PLTsetLastErrorFromErrno(ENOENT);
        return 0;
    }
    // Built-in names are tried before the disk, so a real file of the same name is not loaded.
    // Each call gets a handle of its own, to be freed separately.
    if (const BuiltinLibrary* builtin = findBuiltin(fileName)) {
        return addLibrary(Library{nullptr, builtin});
    }
    std::string path = fileName;
    if (path.find('/') == std::string::npos) {
        // The executable's own directory first; without a "/" the loader itself never looks in
        // the current directory.
        std::string directory;
        // When the directory is unknown or has no such file, path stays a bare name and dlopen
        // searches its usual places.
        if (PLTgetExecutableDirectory(directory) && exists(directory + "/" + path)) {
            path = directory + "/" + path;
        }
    }
    // RTLD_NOW makes an unresolved function fail the load here instead of at its first call;
    // RTLD_LOCAL keeps the library's symbols from satisfying libraries loaded later.
    void* loaded = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded == nullptr) {
        setLoadError();
        return 0;
    }
    const uint32_t handle = addLibrary(Library{loaded, nullptr});
    if (handle == 0) {
        ::dlclose(loaded);
    }
    return handle;
}

bool PLTfreeLibrary(uint32_t library) {
    // The entry is copied out and the lock dropped before dlclose, which may run the library's
    // destructors: one that called back into these functions would otherwise block on the mutex.
    Library freed;
    {
        LibraryTable& table = libraryTable();
        std::lock_guard<std::mutex> guard(table.Mutex);
        auto found = table.Libraries.find(library);
        if (found == table.Libraries.end()) {
            PLTsetLastErrorFromErrno(EBADF);
            return false;
        }
        freed = found->second;
        table.Libraries.erase(found);
    }
    // Released only after the table entry is gone; in the other order a new library could draw
    // this handle while the old entry still occupied it, and its emplace would insert nothing.
    PLTreleaseHandle(library);
    // A built-in library has nothing to close. If dlclose fails, the handle is already invalid, so
    // the call can't be repeated.
    if (freed.Loaded != nullptr && ::dlclose(freed.Loaded) != 0) {
        PLTsetLastErrorFromErrno(EINVAL);
        return false;
    }
    return true;
}

void* PLTgetProcAddress(uint32_t library, const char* name) {
    Library found;
    {
        LibraryTable& table = libraryTable();
        std::lock_guard<std::mutex> guard(table.Mutex);
        auto entry = table.Libraries.find(library);
        if (entry == table.Libraries.end()) {
            PLTsetLastErrorFromErrno(EBADF);
            return nullptr;
        }
        found = entry->second;
    }
    void* address = nullptr;
    if (name == nullptr) {
        address = nullptr;
    } else if (found.Builtin != nullptr) {
        // Export names compare with exact case, unlike library names, and are not undecorated.
        for (const BuiltinExport& exported : found.Builtin->Exports) {
            if (exported.Name != nullptr && std::strcmp(exported.Name, name) == 0) {
                address = exported.Address;
            }
        }
    } else {
        ::dlerror();
        // The name is tried as given first, so an export that really carries the decoration wins
        // over the plain one.
        address = ::dlsym(found.Loaded, name);
        if (address == nullptr) {
            const std::string undecorated = undecoratedName(name);
            // A second search is made only if removing the decoration changed the name and left
            // something of it.
            if (!undecorated.empty() && undecorated != name) {
                address = ::dlsym(found.Loaded, undecorated.c_str());
            }
        }
    }
    if (address == nullptr) {
        PLTsetLastErrorFromErrno(ENOENT);
    }
    return address;
}
