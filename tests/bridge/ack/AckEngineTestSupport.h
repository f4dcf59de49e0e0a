// AckEngineTestSupport.h - acknowledgement engines bound to records of their own, for the tests.
#pragma once

#include "TRErootInstance.h"

/// An engine of the record class, bound to a fresh record and given its defaults.
template <class Engine>
struct BoundEngine {
    BoundEngine() {
        Object.initialize(Root.instance());
        Object.onInitialized();
    }
    TRErootInstance Root;
    Engine Object;
};
