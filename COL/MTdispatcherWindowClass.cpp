// MTdispatcherWindowClass.cpp - the window class and window table that all dispatchers share.
#include "MTdispatcherWindowClass.h"

#include "COLlocker.h"
#include "MTdispatcher.h"

#include "PLTwindow.h"

#include <atomic>

namespace {

// The live MTdispatcher objects and the shared object they keep; never destroyed, so that the
// last dispatcher can still be destroyed at exit.
struct Dispatchers {
    COLcriticalSection Lock;
    uint32_t Count = 0;
};

Dispatchers& dispatchers() {
    static Dispatchers* Live = new Dispatchers;
    return *Live;
}

// Read by window procedures on every dispatcher thread.
std::atomic<MTdispatcherWindowClass*> Instance{nullptr};

} // namespace

MTdispatcherWindowClass::MTdispatcherWindowClass() : ClassName("MTdispatcherWindow") {}

MTdispatcherWindowClass::~MTdispatcherWindowClass() = default;

void MTdispatcherWindowClass::addDispatcher() {
    Dispatchers& live = dispatchers();
    COLlocker lock(live.Lock);
    if (live.Count == 0) {
        Instance = new MTdispatcherWindowClass;
    }
    ++live.Count;
}

void MTdispatcherWindowClass::removeDispatcher() {
    Dispatchers& live = dispatchers();
    COLlocker lock(live.Lock);
    if (--live.Count == 0) {
        delete Instance.exchange(nullptr);
    }
}

MTdispatcherWindowClass& MTdispatcherWindowClass::instance() { return *Instance.load(); }

uint32_t MTdispatcherWindowClass::windowProcedure(uint32_t window, uint32_t message, uint32_t word1,
                                                  uint32_t word2) {
    MTdispatcherWindowClass* windowClass = Instance.load();
    MTdispatcher* owner = nullptr;
    if (windowClass) {
        COLlocker lock(windowClass->Lock);
        if (auto* entry = windowClass->WindowTable.findItem(window)) {
            owner = entry->Value;
        }
    }
    // Messages that come while the window is still being created have no owner yet.
    if (!owner) {
        return PLTdefWindowProc(window, message, word1, word2);
    }
    if (message == PLT_WM_NCDESTROY) {
        owner->clearHandle(window);
        return PLTdefWindowProc(window, message, word1, word2);
    }
    uint32_t result;
    try {
        result = owner->onMessage(message, word1, word2);
    } catch (...) {
        // The loop must go on whatever a handler does.
        return 0;
    }
    return result != 0 ? result : PLTdefWindowProc(window, message, word1, word2);
}
