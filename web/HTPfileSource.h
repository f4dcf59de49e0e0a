// HTPfileSource.h - the bytes of a file that a response sends, read a piece at a time.
//
// The file is opened when the answer is built and read only as the connection pulls it, so a
// large file never sits in memory whole. Opening costs one open and one fstat: the size comes
// from the same look that tells a regular file from anything else, and the bytes are read from
// the start without a seek. It gives exactly the length it was opened with: bytes the file
// gained since are not sent, and when it shrank the answer ends short (the connection closes,
// so the peer sees the body cut off).
#pragma once

#include "COLstring.h"
#include "NETcontentSource.h"

#include <cstdint>
#include <memory>

class HTPfileSource : public NETcontentSource {
public:
    /// Opens the regular file at path for reading. Null when there is none or it cannot be
    /// opened; error then holds the reason as an errno value (ENOENT or ENOTDIR: nothing by that
    /// name; EISDIR: a directory; EINVAL: something else than a file, such as a pipe, which is
    /// never waited for; EFBIG: 4 GiB or more; otherwise what open said).
    static std::unique_ptr<HTPfileSource> open(const COLstring& path, int& error);
    /// Closes the file.
    ~HTPfileSource() override;
    HTPfileSource(const HTPfileSource&) = delete;
    HTPfileSource& operator=(const HTPfileSource&) = delete;

    /// The bytes it sends: the file's size at the open.
    uint32_t length() const;
    /// The file name the extension comes from, as given to open.
    const COLstring& path() const;

    /// Reads the next bytes of the file, at most what is left of the length; 0 once that is
    /// given, without reading. Throws COLerror "read failed on '<path>': <reason>".
    uint32_t pull(void* buffer, uint32_t size) override;

private:
    HTPfileSource(int descriptor, const COLstring& path, uint32_t length);

    int Descriptor;
    COLstring Path;
    uint32_t Length;
    uint32_t Left;
};
