// HTPfileSource.h - the bytes of a file that a response sends, read a piece at a time.
//
// The file is opened when the answer is built and read only as the connection pulls it, so a
// large file never sits in memory whole. It gives exactly the length it was made with: bytes the
// file gained since are not sent, and when it shrank the answer ends short (the connection
// closes, so the peer sees the body cut off).
#pragma once

#include "NETcontentSource.h"

#include <cstdint>
#include <memory>

class FILbinaryFile;

class HTPfileSource : public NETcontentSource {
public:
    /// Takes the open file and sends its first length bytes.
    HTPfileSource(std::unique_ptr<FILbinaryFile> file, uint32_t length);
    ~HTPfileSource() override;

    /// Reads the next bytes of the file, at most what is left of the length. Throws the file's
    /// reading errors.
    uint32_t pull(void* buffer, uint32_t size) override;

private:
    std::unique_ptr<FILbinaryFile> File;
    uint32_t Left;
};
