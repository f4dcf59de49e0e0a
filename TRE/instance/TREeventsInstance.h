// TREeventsInstance.h - the listener interface of instance events.
//
// An instance raises its events first to its bound member field (itself such a listener), then
// to the listeners registered with TREinstance::listen, in the order of registration. Every
// handler gets the instance that raised the event and does nothing unless overridden.
#pragma once

class TREinstance;

class TREeventsInstance {
public:
    virtual ~TREeventsInstance();

    /// A user of the instance announced a change of its data.
    virtual void onInstanceUpdate(TREinstance* pInstance);
    /// A user of the instance announced its removal.
    virtual void onInstanceDelete(TREinstance* pInstance);
    /// The instance is being destroyed, or its member field is replaced: forget pointers to it.
    virtual void onInstanceDisconnect(TREinstance* pInstance);
    /// The instance is about to take over another instance's data.
    virtual void onInstanceUninitialize(TREinstance* pInstance);
    /// The instance has copied or taken over another instance's data.
    virtual void onInstanceInitialize(TREinstance* pInstance);

protected:
    TREeventsInstance() = default;
    TREeventsInstance(const TREeventsInstance&) = default;
    TREeventsInstance& operator=(const TREeventsInstance&) = default;
};
