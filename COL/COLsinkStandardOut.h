// COLsinkStandardOut.h - sinks over the runtime's standard output and standard error streams.
#pragma once

#include "COLsink.h"

class COLsinkStandardOut : public COLsink {
public:
    /// Writes the bytes to standard output; returns the count whatever the runtime reports.
    uint32_t write(const void* data, uint32_t count) override;
    void flush() override;
};
