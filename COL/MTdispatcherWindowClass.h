// MTdispatcherWindowClass.h - the window class and window table that all dispatchers share.
//
// One object exists while any MTdispatcher does: it is built with the first and destroyed with the
// last. It counts the dispatcher windows that exist, registers the window class
// "MTdispatcherWindow" while there are any, and maps each window to its MTdispatcher for the one
// window procedure of the class. Only MTdispatcher uses it.
#pragma once

#include "COLcriticalSection.h"
#include "COLlookupList.h"
#include "COLstring.h"

#include <cstdint>

class MTdispatcher;

/// Window handles are hashed by their value: they come from a counter and spread well as they are.
struct MTwindowHandleHash {
    static uint32_t defaultHash(const uint32_t& window) { return window; }
};

class MTdispatcherWindowClass {
public:
    ~MTdispatcherWindowClass();

    MTdispatcherWindowClass(const MTdispatcherWindowClass&) = delete;
    MTdispatcherWindowClass& operator=(const MTdispatcherWindowClass&) = delete;

private:
    friend class MTdispatcher;

    MTdispatcherWindowClass();

    /// Counts a new MTdispatcher; the first builds the object.
    static void addDispatcher();
    /// Counts one MTdispatcher less; the last destroys the object.
    static void removeDispatcher();
    /// The object; only while an MTdispatcher exists.
    static MTdispatcherWindowClass& instance();

    /// The procedure of every dispatcher window: finds the window's MTdispatcher and passes the
    /// message to its onMessage (WM_NCDESTROY makes it forget the window instead).
    static uint32_t windowProcedure(uint32_t window, uint32_t message, uint32_t word1, uint32_t word2);

    /// Dispatcher windows that exist now.
    uint32_t WindowCount = 0;
    /// "MTdispatcherWindow".
    COLstring ClassName;
    /// Which object owns which window.
    COLlookupList<uint32_t, MTdispatcher*, MTwindowHandleHash> WindowTable;
    /// Guards the count and the table.
    COLcriticalSection Lock;
};
