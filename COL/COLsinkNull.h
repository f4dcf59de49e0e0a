// COLsinkNull.h - a sink that drops everything it is given.
#pragma once

#include "COLsink.h"

class COLsinkNull : public COLsink {
public:
    uint32_t write(const void*, uint32_t count) override { return count; }
};
