// VTXfailure.h - what the library's inner code throws; the exported functions turn it into
// their result code, so nothing is thrown across the C interface.
#pragma once

#include "VTXengine.h"

class VTXfailure {
public:
    explicit VTXfailure(VTXresult code) : Code(code) {}
    /// One of the VTX_ERROR codes of VTXengine.h.
    VTXresult code() const { return Code; }

private:
    VTXresult Code;
};
