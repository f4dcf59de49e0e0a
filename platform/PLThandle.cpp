// PLThandle.cpp - the process-wide source of opaque handles.
#include "PLThandle.h"

#include "PLTerror.h"

#include <cerrno>
#include <mutex>
#include <unordered_set>

namespace {

// Mutex guards Next and InUse together, and each function that uses them holds it throughout, so
// two threads can't draw the same handle.
struct HandleSpace {
    std::mutex Mutex;
    uint32_t Next = 1;
    std::unordered_set<uint32_t> InUse;
};

// Never destroyed: objects may release their handles during static destruction.
HandleSpace& space() {
    static HandleSpace* Space = new HandleSpace;
    return *Space;
}

// The last usable value is 0xFFFFFFEF; one more gives PLT_HANDLE_LIMIT, which wraps to 1.
uint32_t inRange(uint32_t value) { return value == 0 || value >= PLT_HANDLE_LIMIT ? 1 : value; }

} // namespace

uint32_t PLTnewHandle() {
    HandleSpace& handles = space();
    std::lock_guard<std::mutex> lock(handles.Mutex);
    // The range 1 to PLT_HANDLE_LIMIT - 1 has exactly this many values. With all of them in use,
    // the search loop below would never end.
    if (handles.InUse.size() >= PLT_HANDLE_LIMIT - 1) {
        PLTsetLastErrorFromErrno(EMFILE);
        return 0;
    }
    uint32_t handle = handles.Next;
    while (handles.InUse.count(handle)) {
        handle = inRange(handle + 1);
    }
    // Stepping past the drawn value keeps it from coming straight back if it is released at once.
    handles.Next = inRange(handle + 1);
    handles.InUse.insert(handle);
    return handle;
}

void PLTreleaseHandle(uint32_t handle) {
    HandleSpace& handles = space();
    std::lock_guard<std::mutex> lock(handles.Mutex);
    handles.InUse.erase(handle);
}

bool PLTisHandleInUse(uint32_t handle) {
    HandleSpace& handles = space();
    std::lock_guard<std::mutex> lock(handles.Mutex);
    return handles.InUse.count(handle) != 0;
}

uint32_t PLTsetNextHandle(uint32_t next) {
    HandleSpace& handles = space();
    std::lock_guard<std::mutex> lock(handles.Mutex);
    const uint32_t previous = handles.Next;
    handles.Next = inRange(next);
    return previous;
}
