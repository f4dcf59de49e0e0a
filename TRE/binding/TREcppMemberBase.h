// TREcppMemberBase.h - the base of the member fields of bound program classes.
//
// A member field is a data member of a program class bound to a record: it holds no value of
// its own but is attached to one child instance of the record and gives typed access to that
// child's value (the typed layers derive from this one). The field is the child's bound member
// field, so every event of the child reaches it first (TREeventsInstance). It remembers the
// root's version in which it last took its cached value, so that a versioned tree makes it take
// the value again after the current version changed. It may also watch a second instance,
// listening to its events.
//
// Copying or assigning a field moves the attachment: the source field is detached and this one
// is attached to the source's instance.
#pragma once

#include "TREeventsInstance.h"

#include <cstdint>

class TREcppClass;

class TREcppMemberBase : public TREeventsInstance {
public:
    /// Detached: version 0, no instance, no watched instance.
    TREcppMemberBase();
    /// Starts detached, then takes over the other's attachment as operator= does.
    TREcppMemberBase(const TREcppMemberBase& other);
    /// Takes the other's watched instance too (listening to it; the other keeps its watch),
    /// moves the other's attachment to this field (the other ends detached) and copies its
    /// version. Values are not copied.
    TREcppMemberBase& operator=(const TREcppMemberBase& other);
    /// Detaches from the instance and stops watching.
    ~TREcppMemberBase() override;

    /// Detaches, then attaches to the instance, which records this field as its member field
    /// (a field bound to it before is told onInstanceDisconnect). Null is ignored.
    void attachToInstance(TREinstance* pInstance);
    /// The instance forgets this field and the field the instance. The watch is kept.
    void detachFromInstance();
    /// Failed precondition "pInstance != 0" when detached.
    void verifyInstance() const;
    /// Records the root's current version as the version of the cached value. Requires an
    /// instance ("pInstance != 0"); without a root nothing changes.
    void versionClear();
    /// Whether the cached value must be taken again: the instance is versioned or an instance
    /// is watched, and the root's current version is not the recorded one. Requires an
    /// instance ("pInstance != 0"); false without a root.
    virtual bool isOutOfDate() const;

    /// The occurrences of the member the field declares: 1 and 1 unless a layer says otherwise.
    virtual uint32_t minOccurs() const;
    virtual uint32_t maxOccurs() const;

    /// When the bound instance disconnects, the field forgets it and stops watching; when the
    /// watched instance does, the field forgets that one.
    void onInstanceDisconnect(TREinstance* pInstance) override;
    /// The instance got a new object of a bound class. Nothing here; complex fields take it.
    virtual void onInstanceNewClass(TREcppClass* pObject);
    /// A value of the instance was removed: a cached pointer to it must go. Nothing here.
    virtual void onValueRemove();
    /// Forgets the cached value; nothing is deleted. Nothing here: the typed layers hold it.
    virtual void clearValue();
    /// The bound object of a record field, refreshed as a read does; null here and for every
    /// other kind of field.
    virtual TREcppClass* refreshedObject();

    /// The attached instance, or null.
    TREinstance* instance() const { return pInstance; }
    /// The watched instance, or null.
    TREinstance* watchedInstance() const { return pWatchedInstance; }
    /// The root version of the cached value.
    uint16_t version() const { return Version; }

protected:
    /// Stops listening to the watched instance and listens to the given one instead (none
    /// with null).
    void watch(TREinstance* pInstance);

private:
    uint16_t Version = 0;
    TREinstance* pInstance = nullptr;
    TREinstance* pWatchedInstance = nullptr;
};
