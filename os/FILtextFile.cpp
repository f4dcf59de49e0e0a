// FILtextFile.cpp - characters and lines over a binary file.
#include "FILtextFile.h"

#include "COLsimpleBuffer.h"

#include <cstring>

struct FILtextFile::Member {
    /// Index in ReadBuffer of the next character to give; ReadIndex <= ReadCount <= BufferSize.
    uint32_t ReadIndex = 0;
    /// The number of valid bytes in ReadBuffer.
    uint32_t ReadCount = 0;
    COLsimpleBuffer ReadBuffer{BufferSize};
    /// The number of characters in WriteBuffer not yet passed to the file; at most BufferSize.
    uint32_t PendingCount = 0;
    COLsimpleBuffer WriteBuffer{BufferSize};
};

FILtextFile::FILtextFile(FILtype type) : FILbinaryFile(type), pMember(std::make_unique<Member>()) {}

FILtextFile::~FILtextFile() {
    try {
        close();
    } catch (...) {
        // Nobody is left to tell; the binary file closes what it can.
    }
}

void FILtextFile::open(const COLstring& name, FILmode mode, unsigned permissions) {
    close();
    // Whatever is left (characters written while no file was open) belongs to no file.
    pMember->ReadIndex = pMember->ReadCount = 0;
    pMember->PendingCount = 0;
    FILbinaryFile::open(name, mode, permissions);
}

void FILtextFile::close() {
    if (!isOpen()) {
        return;
    }
    flush();
    FILbinaryFile::close();
}

void FILtextFile::flush() {
    if (pMember->PendingCount > 0) {
        FILbinaryFile::write(pMember->WriteBuffer.data(), pMember->PendingCount);
        pMember->PendingCount = 0;
    }
    FILbinaryFile::flush();
}

uint64_t FILtextFile::position64() const {
    return FILbinaryFile::position64() - (pMember->ReadCount - pMember->ReadIndex);
}

void FILtextFile::setPosition64(uint64_t offset) {
    flush();
    pMember->ReadIndex = pMember->ReadCount = 0;
    FILbinaryFile::setPosition64(offset);
}

bool FILtextFile::refill() {
    pMember->ReadCount = FILbinaryFile::read(pMember->ReadBuffer.data(), BufferSize);
    pMember->ReadIndex = 0;
    return pMember->ReadCount > 0;
}

bool FILtextFile::readCharacter(char& c) {
    if (pMember->ReadIndex == pMember->ReadCount && !refill()) {
        return false;
    }
    c = static_cast<char>(pMember->ReadBuffer.data()[pMember->ReadIndex++]);
    return true;
}

bool FILtextFile::readLine(COLstring& line) {
    line.clear();
    bool readAny = false;
    // Whole runs up to the next LF at a time, not character by character.
    for (;;) {
        if (pMember->ReadIndex == pMember->ReadCount && !refill()) {
            return readAny;
        }
        readAny = true;
        const char* start = reinterpret_cast<const char*>(pMember->ReadBuffer.data()) + pMember->ReadIndex;
        const uint32_t available = pMember->ReadCount - pMember->ReadIndex;
        const char* lineFeed = static_cast<const char*>(std::memchr(start, '\n', available));
        const uint32_t run = lineFeed ? static_cast<uint32_t>(lineFeed - start) : available;
        line.append(run, start);
        pMember->ReadIndex += run;
        if (lineFeed) {
            ++pMember->ReadIndex;
            if (line.size() > 0 && line[line.size() - 1] == '\r') {
                line.remove(line.size() - 1, 1);
            }
            return true;
        }
    }
}

void FILtextFile::writeCharacter(char c) {
    if (pMember->PendingCount == BufferSize) {
        FILbinaryFile::write(pMember->WriteBuffer.data(), pMember->PendingCount);
        pMember->PendingCount = 0;
    }
    pMember->WriteBuffer.data()[pMember->PendingCount++] = static_cast<unsigned char>(c);
}

void FILtextFile::writeLine(const COLstring& text) {
    const char* characters = text.c_str();
    for (uint32_t i = 0; i < text.size(); ++i) {
        writeCharacter(characters[i]);
    }
    writeCharacter('\r');
    writeCharacter('\n');
}
