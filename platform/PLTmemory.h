// PLTmemory.h - blocks of memory mapped from the system on their own, for buffers large enough
// that the allocator's heap would keep their pages once they are freed.
#pragma once

#include <cstddef>

/// A block of count bytes (more than 0) of its own, zero-filled; its pages are taken as they are
/// first touched. Null, with the last error set, when the system has no room.
void* PLTmapMemory(size_t count);

/// Resizes a block of PLTmapMemory from count to newCount bytes (more than 0), keeping its first
/// bytes; those past count are unspecified. The block may move without its bytes being copied: the
/// old address is invalid afterwards. Null, with the last error set and the block as it was, when
/// the system has no room.
void* PLTremapMemory(void* block, size_t count, size_t newCount);

/// Gives a block of PLTmapMemory, of count bytes as it was last made or resized, back to the
/// system. Does nothing for null.
void PLTunmapMemory(void* block, size_t count);

/// Has the C allocator take every block of threshold bytes or more from the system on its own, and
/// give it back as soon as it is freed. Without it the allocator raises that threshold to the
/// largest block freed so far, and from then on keeps the pages of blocks that large in its heap:
/// a process that once handled a 15 MiB message would hold on to such memory for good. False when
/// the allocator refused (under a sanitizer's allocator, for one).
bool PLTgiveBackLargeBlocks(size_t threshold);
