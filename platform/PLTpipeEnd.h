// PLTpipeEnd.h - the descriptor behind a pipe handle; for the platform layer's own use.
//
// Process creation needs the descriptors of the ends it gives the child. A found end stays open
// while the caller holds it, even when its handle is closed meanwhile.
#pragma once

#include <cstdint>
#include <memory>

struct PLTpipeEnd {
    explicit PLTpipeEnd(int descriptor) : Descriptor(descriptor) {}
    ~PLTpipeEnd();
    PLTpipeEnd(const PLTpipeEnd&) = delete;
    PLTpipeEnd& operator=(const PLTpipeEnd&) = delete;

    const int Descriptor;
};

/// The end of that handle; null with the last error set for an unknown handle.
std::shared_ptr<PLTpipeEnd> PLTfindPipeEnd(uint32_t handle);
