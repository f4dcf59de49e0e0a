// FILbinaryFile.cpp - the one file class, forwarding to its private part.
#include "FILbinaryFile.h"

#include "COLsimpleBuffer.h"
#include "FILbinaryFilePrivate.h"

namespace {

// The type is settled here for the object's lifetime: later opens reuse the same private part.
std::unique_ptr<FILbinaryFilePrivate> makePrivate(FILbinaryFile::FILtype type) {
    if (type == FILbinaryFile::Buffered) {
        return std::make_unique<FILbinaryFilePrivateBuffered>();
    }
    return std::make_unique<FILbinaryFilePrivateUnbuffered>();
}

} // namespace

FILbinaryFile::FILbinaryFile(const COLstring& name, FILmode mode, FILtype type, COLsink* next,
                             unsigned permissions)
    : COLsourceBinary(next), pMember(makePrivate(type)) {
    // Named with its class because a constructor does not reach a derived class's override. If it
    // throws, the members already built are destroyed, the private part included.
    FILbinaryFile::open(name, mode, permissions);
}

FILbinaryFile::FILbinaryFile(FILtype type) : pMember(makePrivate(type)) {}

// Defined here because the header only declares the private part's class, and deleting it needs
// the full type.
FILbinaryFile::~FILbinaryFile() = default;

void FILbinaryFile::open(const COLstring& name, FILmode mode, unsigned permissions) {
    pMember->open(name, mode, permissions);
}

void FILbinaryFile::close() { pMember->close(); }

bool FILbinaryFile::isOpen() const { return pMember->isOpen(); }

// Keeps the low 32 bits: offset 4294967301 is returned as 5. Use position64 for files of 4 GiB or
// more.
uint32_t FILbinaryFile::position() const { return static_cast<uint32_t>(position64()); }

uint64_t FILbinaryFile::position64() const { return pMember->position(); }

void FILbinaryFile::setPosition(uint32_t offset) { setPosition64(offset); }

void FILbinaryFile::setPosition64(uint64_t offset) { pMember->setPosition(offset); }

uint32_t FILbinaryFile::read(void* buffer, uint32_t count) { return pMember->read(buffer, count); }

uint32_t FILbinaryFile::write(const void* buffer, uint32_t count) { return pMember->write(buffer, count); }

uint64_t FILbinaryFile::size() const { return pMember->size(); }

void FILbinaryFile::flush() { pMember->flush(); }

bool FILbinaryFile::isEndOfReadable() const { return pMember->isEndOfFile(); }

const COLstring& FILbinaryFile::name() const { return pMember->name(); }

void FILbinaryFile::setName(const COLstring& name) { pMember->setName(name); }

void FILbinaryFile::writeChunk(uint32_t count) {
    // Fetched before anything is read, so a missing sink fails while the file's position is still
    // unchanged.
    COLsink& sink = next();
    COLsimpleBuffer chunk(count);
    // The file itself, whatever a derived class reads through its own buffers.
    const uint32_t got = count > 0 ? pMember->read(chunk.data(), count) : 0;
    if (got > 0) {
        sink.write(chunk.data(), got);
    }
    // A short read marks the end. In chunks of 4, a file of 10 bytes gives 4, 4 and 2 and ends on
    // the third; one of 8 bytes needs a third, empty read, which sends nothing to the sink.
    if (got < count) {
        setEndOfSource(true);
    }
}

// This and the position calls below go through the virtual methods, so a derived class's override
// applies to them, unlike the direct read in writeChunk.
void FILbinaryFile::resetSourcePosition() { setPosition(0); }

void FILbinaryFile::setSourcePosition(uint32_t position) { setPosition(position); }

void FILbinaryFile::setSourceEndPosition(uint32_t) {}

uint32_t FILbinaryFile::readPosition() const { return position(); }

void FILbinaryFile::setReadPosition(uint32_t position) { setPosition(position); }
