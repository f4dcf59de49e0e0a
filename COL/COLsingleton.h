// COLsingleton.h - process-wide objects built on first use, destroyed (or not) by a lifetime policy.
//
//   COLcriticalSection& section = COLsingleton<Holder>::instance().Section;
//
// The first access builds the object with a plain new under the creation lock that every
// singleton shares; later accesses read the instance pointer without locking. The lifetime policy
// decides what happens at exit and on an access after the object was destroyed:
//   COLsingletonLifetimeDefault   destroyed at exit; a later access throws
//   COLsingletonLifetimePhoenix   destroyed at exit; a later access builds it again
//   COLsingletonLifetimeInfinite  never destroyed
// The error thrown is "Singleton Accessed after destruction" with code 0.
#pragma once

#include "COLcriticalSection.h"
#include "COLerror.h"
#include "COLlocker.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

/// The creation lock of every singleton.
class COLsingletonMultiThreaded {
public:
    /// The shared creation section, built on the first call (two threads racing to it get the
    /// same one) and never destroyed.
    static COLcriticalSection& criticalSection();

    /// Holds the shared creation section for its lifetime.
    class Lock {
    public:
        explicit Lock(uint32_t line) : Locker(criticalSection(), __FILE__, line) {}

    private:
        COLlocker Locker;
    };
};

/// A creation lock that locks nothing, for singletons only one thread ever reaches.
class COLsingletonDummyLock {
public:
    explicit COLsingletonDummyLock(uint32_t) {}
    ~COLsingletonDummyLock() {}
};

/// Destroyed at exit; an access after that is an error.
struct COLsingletonLifetimeDefault {
    static void scheduleDestruction(void (*destroy)()) { std::atexit(destroy); }
    [[noreturn]] static void onDeadReference() { throw COLerror("Singleton Accessed after destruction", 0); }
};

/// Destroyed at exit; an access after that builds the object again (and schedules it again).
struct COLsingletonLifetimePhoenix {
    static void scheduleDestruction(void (*destroy)()) { std::atexit(destroy); }
    static void onDeadReference() {}
};

/// Never destroyed, so still usable from any destructor that runs at exit.
struct COLsingletonLifetimeInfinite {
    static void scheduleDestruction(void (*)()) {}
    [[noreturn]] static void onDeadReference() { throw COLerror("Singleton Accessed after destruction", 0); }
};

template <class T, class Lifetime = COLsingletonLifetimeDefault,
          class CreationLock = COLsingletonMultiThreaded::Lock>
class COLsingleton {
public:
    /// The one instance, built on first access. Throws what the lifetime policy throws on an
    /// access after destruction.
    static T& instance() {
        // Acquire pairs with the release below: a thread that sees the pointer sees the object.
        T* object = pInstance.load(std::memory_order_acquire);
        if (object) {
            return *object;
        }
        CreationLock lock(__LINE__);
        object = pInstance.load(std::memory_order_acquire);
        if (!object) {
            if (Destroyed.load(std::memory_order_acquire)) {
                Lifetime::onDeadReference();
                Destroyed.store(false, std::memory_order_release);
            }
            object = create();
            pInstance.store(object, std::memory_order_release);
            Lifetime::scheduleDestruction(&destroy);
        }
        return *object;
    }

private:
    static T* create() { return new T; }

    // Runs at exit. Failed precondition "!Destroyed" on a second run.
    static void destroy() {
        COL_PRECONDITION_TEXT(!Destroyed.load(std::memory_order_acquire), "!Destroyed");
        delete pInstance.load(std::memory_order_acquire);
        pInstance.store(nullptr, std::memory_order_release);
        Destroyed.store(true, std::memory_order_release);
    }

    static std::atomic<T*> pInstance;
    static std::atomic<bool> Destroyed;
};

template <class T, class Lifetime, class CreationLock>
std::atomic<T*> COLsingleton<T, Lifetime, CreationLock>::pInstance{nullptr};

template <class T, class Lifetime, class CreationLock>
std::atomic<bool> COLsingleton<T, Lifetime, CreationLock>::Destroyed{false};
