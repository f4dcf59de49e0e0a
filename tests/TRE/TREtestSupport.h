// TREtestSupport.h - types and listeners shared by the object model's tests.
#pragma once

#include "TREcppMemberBase.h"
#include "TREeventsInstanceVector.h"
#include "TREinstanceComplex.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREtype.h"
#include "TREtypeComplex.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

/// A type of any class, name and cascade lock; stands in for the registry's types.
class TestType : public TREtype {
public:
    TestType(const char* name, EClassType classType, bool cascadeLock = false)
        : Name(name), Class(classType), CascadeLock(cascadeLock) {}

    const char* name() const override { return Name; }
    EClassType classType() const override { return Class; }
    bool isCascadeLock() const override { return CascadeLock; }

private:
    const char* Name;
    EClassType Class;
    bool CascadeLock;
};

/// Runs each test in a registry of its own: built on first use, ended afterwards.
class TREfreshRegistry : public ::testing::Test {
protected:
    TREfreshRegistry() { TREnamespace::shutdown(); }
    ~TREfreshRegistry() override { TREnamespace::shutdown(); }
};

/// The "ComplexType" record a test's own type is bound to; made before the type, gone after it.
struct TestTypeRecord {
    TRErootInstance Root;
};

/// A record type of that name and cascade lock, bound to a record of its own and not entered
/// in the registry, so tests may make several of one name.
class TestRecordType : private TestTypeRecord, public TREtypeComplex {
public:
    explicit TestRecordType(const char* name, bool cascadeLock = false) {
        Root.instance().setType(TREtypeComplex::type());
        initializeMembers(&Root.instance(), nullptr);
        setName(name);
        setCascadeLock(cascadeLock);
    }
};

/// Appends "<name>:<event>" to a shared log for every event, then runs an optional action.
template <class Base>
class Recording : public Base {
public:
    Recording(std::string name, std::vector<std::string>& log) : Name(std::move(name)), Log(log) {}

    void onInstanceUpdate(TREinstance* p) override { record("update", p); }
    void onInstanceDelete(TREinstance* p) override { record("delete", p); }
    void onInstanceDisconnect(TREinstance* p) override {
        record("disconnect", p);
        Base::onInstanceDisconnect(p);
    }
    void onInstanceUninitialize(TREinstance* p) override { record("uninitialize", p); }
    void onInstanceInitialize(TREinstance* p) override { record("initialize", p); }

    /// Runs once per event, after the event is logged.
    std::function<void(TREinstance*)> Action;
    /// The instance of the last event.
    TREinstance* pLast = nullptr;

private:
    void record(const char* event, TREinstance* p) {
        Log.push_back(Name + ":" + event);
        pLast = p;
        if (Action) {
            Action(p);
        }
    }

    std::string Name;
    std::vector<std::string>& Log;
};

/// A plain listener and a member field that log their events.
class RecordingListener : public Recording<TREeventsInstance> {
    using Recording::Recording;
};
class RecordingField : public Recording<TREcppMemberBase> {
    using Recording::Recording;
};

/// Logs every vector event: "new <index>", "beforeRemove <index>", "resize <old> <new>",
/// "clear" and "reset <index>".
class VectorEventLog : public TREeventsInstanceVector {
public:
    explicit VectorEventLog(std::vector<std::string>& log) : Events(log) {}

    void onVectorChildNew(TREinstance&, uint32_t index) override {
        Events.push_back("new " + std::to_string(index));
    }
    void onVectorChildBeforeRemove(uint32_t index) override {
        Events.push_back("beforeRemove " + std::to_string(index));
    }
    void onVectorResize(uint32_t oldSize, uint32_t newSize) override {
        Events.push_back("resize " + std::to_string(oldSize) + " " + std::to_string(newSize));
    }
    void onVectorClear() override { Events.push_back("clear"); }
    void onVectorResetCache(uint32_t index) override { Events.push_back("reset " + std::to_string(index)); }

    std::vector<std::string>& Events;
};
