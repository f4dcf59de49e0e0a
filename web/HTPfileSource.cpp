// HTPfileSource.cpp - the bytes of a file that a response sends, read a piece at a time.
#include "HTPfileSource.h"

#include "FILbinaryFile.h"

#include <algorithm>

HTPfileSource::HTPfileSource(std::unique_ptr<FILbinaryFile> file, uint32_t length)
    : File(std::move(file)), Left(length) {}

HTPfileSource::~HTPfileSource() = default;

uint32_t HTPfileSource::pull(void* buffer, uint32_t size) {
    if (Left == 0) {
        return 0;
    }
    const uint32_t got = File->read(buffer, std::min(size, Left));
    Left = got == 0 ? 0 : Left - got;
    return got;
}
