// TREeventDispatcher.h - a list of listeners, in the order of registration.
//
// The entries are untyped pointers, so one list class serves instance listeners and vector
// listeners; the owner casts an entry back to the type it registered. The list does not own
// its listeners and never calls them: the owner walks it. A listener may stand in the list more
// than once.
#pragma once

#include "COLrefVect.h"

class TREeventDispatcher {
public:
    /// An empty list.
    TREeventDispatcher();
    /// Copies the list, not the listeners.
    TREeventDispatcher(const TREeventDispatcher& other);
    TREeventDispatcher& operator=(const TREeventDispatcher& other);
    /// Frees the list; the listeners are not touched.
    virtual ~TREeventDispatcher();

    /// Appends the listener. Failed precondition "pListener != 0" for null; the list is then
    /// unchanged.
    void listen(void* pListener);
    /// Removes every entry equal to the listener, keeping the order of the others; a listener
    /// that is not in the list changes nothing. Failed precondition "pListener != 0" for null.
    void unlisten(void* pListener);
    /// The entries, in the order of registration.
    const COLrefVect<void*>& listeners() const;

    /// Calls call(entry) for every entry in order. The size is read again before each call: a
    /// listener registered by another one is called in this walk too. A listener that
    /// unregisters itself moves the later ones down onto its position, which is then not
    /// passed over, so the next listener is still called.
    template <class Call>
    void forEach(Call call) const {
        for (uint32_t i = 0; i < Listeners.size();) {
            void* pEntry = Listeners[i];
            call(pEntry);
            if (i < Listeners.size() && Listeners[i] == pEntry) {
                ++i;
            }
        }
    }

private:
    COLrefVect<void*> Listeners;
};
