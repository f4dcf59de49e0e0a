// PLTmemory.h - blocks of memory mapped from the system on their own, for buffers large enough
// that the allocator's heap would keep their pages once they are freed; and the heap's freed
// pages given back to the system after a flood.
#pragma once

#include <cstddef>
#include <cstdint>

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

/// The shortest time between two give-backs of PLTgiveBackFreedMemorySoon, in milliseconds: each
/// one walks every heap of the process, under the allocator's locks.
constexpr uint32_t PLTfreedMemoryGiveBackMilliseconds = 10000;

/// Has the heap memory freed so far given back to the system: the pages of the free blocks below
/// the threshold of PLTgiveBackLargeBlocks, in the main heap and in every thread's, which the
/// allocator otherwise keeps for good. The work is done on a thread of the platform layer's own,
/// never on the caller's: the caller only takes a mutex briefly, so any thread may call it, the
/// network thread included. At most one give-back starts per PLTfreedMemoryGiveBackMilliseconds;
/// a call within that time of the last one is not lost but done once the time is over, so the
/// last call after a flood is always honoured. Calls that come while one is pending are one. The
/// thread is started at the first call and never ends; it neither delays nor outlives the exit
/// of the process. False, with the last error set, when that thread could not be started; the
/// call is then kept for the next one to start it. Under a sanitizer's allocator the give-back
/// may free nothing.
bool PLTgiveBackFreedMemorySoon();

/// How many give-backs of PLTgiveBackFreedMemorySoon have ended so far; for tests.
uint64_t PLTfreedMemoryGiveBacks();

/// Sets the shortest time between two give-backs (PLTfreedMemoryGiveBackMilliseconds at first),
/// in milliseconds, from now on; for tests.
void PLTsetFreedMemoryGiveBackInterval(uint32_t milliseconds);
