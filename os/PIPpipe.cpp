// PIPpipe.cpp - one anonymous pipe that carries a child process's standard input, output or error.
#include "PIPpipe.h"

#include "COLerror.h"

#include "PLTerror.h"
#include "PLTpipe.h"

// Holds the two ends of a pipe as handles, with 0 standing for a closed end. The constructor opens
// both; write and read then each drop the opposite end before they use their own, so one object
// serves one direction. closeEnd and replaceByDuplicate change the stored handle before they close
// the old one, so an error thrown from that close does not leave the old handle behind for the
// destructor to close a second time.
struct PIPpipe::Member {
    uint32_t ReadHandle = 0;
    uint32_t WriteHandle = 0;
};

namespace {

void closeEnd(uint32_t& handle, const char* failure, uint32_t line) {
    // An end that is already 0 is left alone, so write and read can call this every time and only
    // the first call closes anything.
    if (handle == 0) {
        return;
    }
    const uint32_t closing = handle;
    handle = 0;
    if (!PLTclosePipe(closing)) {
        COLthrowSystemError(failure, line, __FILE__);
    }
}

void replaceByDuplicate(uint32_t& handle, const char* closeFailure, uint32_t line) {
    uint32_t duplicate = 0;
    // When duplicating fails, the original handle is still stored and open; it is given up only
    // once a duplicate exists.
    if (!PLTduplicatePipe(handle, &duplicate)) {
        COLthrowSystemError("DuplicateHandle failed", line, __FILE__);
    }
    const uint32_t old = handle;
    handle = duplicate;
    if (!PLTclosePipe(old)) {
        COLthrowSystemError(closeFailure, line, __FILE__);
    }
}

} // namespace

PIPpipe::PIPpipe() : pMember(new Member) {
    if (!PLTcreatePipe(&pMember->ReadHandle, &pMember->WriteHandle)) {
        COLthrowSystemError("Cannot create pipe", __LINE__, __FILE__);
    }
}

PIPpipe::~PIPpipe() {
    // Closing a known end cannot fail; a destructor has nowhere to throw to anyway.
    if (pMember->ReadHandle) {
        PLTclosePipe(pMember->ReadHandle);
    }
    if (pMember->WriteHandle) {
        PLTclosePipe(pMember->WriteHandle);
    }
}

uint32_t PIPpipe::readHandle() const { return pMember->ReadHandle; }

uint32_t PIPpipe::writeHandle() const { return pMember->WriteHandle; }

void PIPpipe::setReadInheritable(bool /*inheritable*/) {
    replaceByDuplicate(pMember->ReadHandle, "Cannot Close Read Handle", __LINE__);
}

void PIPpipe::setWriteInheritable(bool /*inheritable*/) {
    replaceByDuplicate(pMember->WriteHandle, "Cannot Close Write Handle", __LINE__);
}

uint32_t PIPpipe::write(const void* data, uint32_t count) {
    closeEnd(pMember->ReadHandle, "Cannot Close Read Handle", __LINE__);
    uint32_t written = 0;
    if (!PLTwritePipe(pMember->WriteHandle, data, count, &written)) {
        COLthrowSystemError("Write to Pipe Error", __LINE__, __FILE__);
    }
    return count;
}

void PIPpipe::flush() { PLTflushPipe(pMember->WriteHandle); }

uint32_t PIPpipe::read(void* buffer, uint32_t size) {
    closeEnd(pMember->WriteHandle, "Cannot Close Write Handle", __LINE__);
    uint32_t count = 0;
    if (!PLTreadPipe(pMember->ReadHandle, buffer, size, &count)) {
        // Both codes tested below mean that the writing side is gone, the normal end of a child's
        // output, so they become a count of 0 and not an error.
        const uint32_t error = PLTlastError();
        if (error == PLT_ERROR_BROKEN_PIPE || error == PLT_ERROR_NO_DATA) {
            return 0;
        }
        COLthrowSystemError("Could not read from Pipe", __LINE__, __FILE__);
    }
    return count;
}

void PIPpipe::closeWrite() { closeEnd(pMember->WriteHandle, "Cannot Close Write Handle", __LINE__); }
