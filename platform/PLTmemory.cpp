// PLTmemory.cpp - blocks of memory mapped from the system on their own.
#include "PLTmemory.h"

#include "PLTerror.h"

#include <cerrno>
#include <malloc.h>
#include <sys/mman.h>

void* PLTmapMemory(size_t count) {
    void* block = ::mmap(nullptr, count, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        PLTsetLastErrorFromErrno(errno);
        return nullptr;
    }
    return block;
}

void* PLTremapMemory(void* block, size_t count, size_t newCount) {
    // The kernel moves the pages themselves when the block cannot grow where it is.
    void* moved = ::mremap(block, count, newCount, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
        PLTsetLastErrorFromErrno(errno);
        return nullptr;
    }
    return moved;
}

void PLTunmapMemory(void* block, size_t count) {
    if (block) {
        ::munmap(block, count);
    }
}

bool PLTgiveBackLargeBlocks(size_t threshold) {
    // Set once, the threshold no longer follows the blocks freed.
    return ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(threshold)) == 1;
}
