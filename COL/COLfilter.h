// COLfilter.h - a sink that passes transformed bytes on to the next sink.
#pragma once

#include "COLattachedSink.h"
#include "COLsink.h"

class COLfilter : public COLsink, public COLattachedSink {
public:
    explicit COLfilter(COLsink* next = nullptr) : COLattachedSink(next) {}
    /// Leaves the next sink alone.
    ~COLfilter() override = default;

    /// Forwarded to the next sink ("pNext != 0" when there is none).
    void flush() override;
    void onEndStream() override;
    bool readAll(COLsource& source) override;
};
