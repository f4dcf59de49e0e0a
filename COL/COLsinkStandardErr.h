// COLsinkStandardErr.h - a sink over the runtime's standard error stream.
#pragma once

#include "COLsink.h"

class COLsinkStandardErr : public COLsink {
public:
    /// Writes the bytes to standard error; returns the count whatever the runtime reports.
    uint32_t write(const void* data, uint32_t count) override;
    void flush() override;
};
