// TREeventDispatcher.cpp - a list of listeners, in the order of registration.
#include "TREeventDispatcher.h"

TREeventDispatcher::TREeventDispatcher() = default;

TREeventDispatcher::TREeventDispatcher(const TREeventDispatcher& other) = default;

TREeventDispatcher& TREeventDispatcher::operator=(const TREeventDispatcher& other) = default;

TREeventDispatcher::~TREeventDispatcher() = default;

void TREeventDispatcher::listen(void* pListener) {
    COL_PRECONDITION(pListener != 0);
    Listeners.push_back(pListener);
}

void TREeventDispatcher::unlisten(void* pListener) {
    COL_PRECONDITION(pListener != 0);
    // From the end, so that each removal moves only entries already checked.
    for (uint32_t i = Listeners.size(); i > 0; --i) {
        if (Listeners[i - 1] == pListener) {
            Listeners.remove(i - 1);
        }
    }
}

const COLrefVect<void*>& TREeventDispatcher::listeners() const { return Listeners; }
