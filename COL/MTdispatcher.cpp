// MTdispatcher.cpp - a thread's mailbox: a hidden window whose messages run onMessage on its thread.
#include "MTdispatcher.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "MTdispatcherWindowClass.h"
#include "MTthread.h"

#include "PLTerror.h"
#include "PLTwindow.h"

#include <atomic>

struct MTdispatcher::Member {
    MTdispatcher* Owner = nullptr;
    // Read by posting threads while the owning thread creates and destroys the window.
    std::atomic<uint32_t> Window{0};
};

MTdispatcher::MTdispatcher() : pMember(new Member) {
    pMember->Owner = this;
    MTdispatcherWindowClass::addDispatcher();
}

MTdispatcher::~MTdispatcher() {
    if (pMember->Window) {
        try {
            destroy();
        } catch (...) {
            // A destructor cannot report it; destroy() has let go of the window in any case.
        }
    }
    pMember.reset();
    MTdispatcherWindowClass::removeDispatcher();
}

void MTdispatcher::create() {
    MTdispatcherWindowClass& windowClass = MTdispatcherWindowClass::instance();
    {
        COLlocker lock(windowClass.Lock);
        if (windowClass.WindowCount == 0) {
            if (!PLTregisterWindowClass(windowClass.ClassName.c_str(),
                                        MTdispatcherWindowClass::windowProcedure) &&
                PLTlastError() != PLT_ERROR_CLASS_ALREADY_EXISTS) {
                COLthrowSystemError("RegisterClassEx failed", __LINE__, __FILE__);
            }
        }
        ++windowClass.WindowCount;
    }
    const uint32_t window = PLTcreateWindow(windowClass.ClassName.c_str());
    pMember->Window = window;
    if (!window) {
        const uint32_t error = PLTlastError();
        {
            // No window came of it: the count must not keep the class registered for ever.
            COLlocker lock(windowClass.Lock);
            --windowClass.WindowCount;
        }
        PLTsetLastError(error);
        COLthrowSystemError("CreateWindow failed", __LINE__, __FILE__);
    }
    COLlocker lock(windowClass.Lock);
    windowClass.WindowTable.addItem(window, this);
}

void MTdispatcher::destroy() {
    MTdispatcherWindowClass& windowClass = MTdispatcherWindowClass::instance();
    COLlocker lock(windowClass.Lock);
    const uint32_t window = pMember->Window;
    bool destroyed = false;
    try {
        // The window's last message (WM_NCDESTROY) takes it out of the table and the count.
        destroyed = PLTdestroyWindow(window);
    } catch (...) {
        clearHandle(window);
        if (windowClass.WindowCount == 0) {
            PLTunregisterWindowClass(windowClass.ClassName.c_str());
        }
        throw;
    }
    const uint32_t error = PLTlastError();
    // A window that could not be destroyed here must not keep pointing at this object.
    clearHandle(window);
    pMember->Window = 0;
    if (windowClass.WindowCount == 0) {
        // A failure to unregister changes nothing for the dispatchers: the next create() accepts
        // the registration that is still there.
        PLTunregisterWindowClass(windowClass.ClassName.c_str());
    }
    if (destroyed) {
        return;
    }
    PLTsetLastError(error);
    if (error == PLT_ERROR_INVALID_WINDOW_HANDLE) {
        COLthrowSystemError("Window handle was invalid", __LINE__, __FILE__);
    }
    COLthrowSystemError("::DestroyWindow has failed for an unknown reason", __LINE__, __FILE__);
}

uint32_t MTdispatcher::handle() const { return pMember->Window; }

void MTdispatcher::postMessage(uint32_t message, uint32_t word1, uint32_t word2) {
    const uint32_t window = pMember->Window;
    if (!window) {
        return;
    }
    for (uint32_t failures = 0;;) {
        if (PLTpostMessage(window, message, word1, word2)) {
            return;
        }
        switch (PLTlastError()) {
        case PLT_ERROR_SUCCESS:
            // No reason given: the queue is full. Give its thread time to catch up.
            if (++failures == 4) {
                COLthrowSystemError("Unable to post message to thread", __LINE__, __FILE__);
            }
            MTthread::sleep(50);
            break;
        case PLT_ERROR_INVALID_WINDOW_HANDLE:
            // The window has gone (its thread ended): forget it, drop the message.
            clearHandle(window);
            return;
        default:
            COLthrowSystemError("PostMessage Failed", __LINE__, __FILE__);
        }
    }
}

uint32_t MTdispatcher::sendMessage(uint32_t message, uint32_t word1, uint32_t word2) {
    const uint32_t window = pMember->Window;
    uint32_t result = 0;
    if (window && PLTsendMessage(window, message, word1, word2, &result)) {
        return result;
    }
    return 0;
}

uint32_t MTdispatcher::onMessage(uint32_t, uint32_t, uint32_t) { return 0; }

uint32_t MTdispatcher::runMessageLoop() {
    PLTmessage message;
    for (;;) {
        const int got = PLTgetMessage(&message);
        if (got == 0) {
            return message.word1;
        }
        if (got < 0) {
            COLthrowSystemError("GetMessage failed", __LINE__, __FILE__);
        }
        PLTdispatchMessage(message);
    }
}

void MTdispatcher::postQuitMessage(uint32_t exitCode) {
    if (pMember->Window) {
        postMessage(QuitMessage, exitCode, 0);
    }
}

void MTdispatcher::stop() { postQuitMessage(0); }

void MTdispatcher::clearHandle(uint32_t window) {
    MTdispatcherWindowClass& windowClass = MTdispatcherWindowClass::instance();
    {
        COLlocker lock(windowClass.Lock);
        if (windowClass.WindowTable.removeItem(window)) {
            --windowClass.WindowCount;
        }
    }
    uint32_t expected = window;
    pMember->Window.compare_exchange_strong(expected, 0);
}
