// KOVArecordIdBlock.h - record ids that survive a crash: each block is reserved on disk before use.
//
//   KOVArecordIdBlock& block = KOVArecordIdBlock::of(directory + KOVArecordIdBlock::FileName);
//   id = block.first(counter);        // under the configuration lock, with the counter
//   block.taken(id);                  // still under it
//   block.reserve(id);                // without it: the id may now be used
//
// The counter in Configuration.xml reaches the disk only at an orderly stop. So that a killed
// service never hands out an id again, the file "RecordIds" beside it holds the end of the block
// reserved: every id handed out lies below that end, and the next block (BlockSize ids) is
// written, and synced, before the first id of it is used, so the file is written once per
// block. A start continues from the larger of the saved counter and the reserved end.
//
// The file holds the end in decimal and a line end. One object per file for the process; its
// methods may be called from any thread. first and taken never wait for a write of the file
// (they are called under the configuration lock); reserve calls wait for each other.
#pragma once

#include "COLstring.h"

#include <cstdint>
#include <memory>
#include <mutex>

class KOVArecordIdBlock {
public:
    /// How many ids one write of the file reserves.
    static constexpr uint32_t BlockSize = 1000;
    /// The file's name, beside Configuration.xml.
    static const char* const FileName;

    /// The reservation kept in the file at path (made on first use, never destroyed).
    static KOVArecordIdBlock& of(const COLstring& path);

    /// The first id that may be handed out when counter is the configuration's next id: the
    /// larger of counter, the end read from the file (at the first call; 0 while there is no
    /// file) and the id after the last one taken. Throws "The file '<path>' does not hold a
    /// record id." (0x80000100) when the file holds anything but a number, and the file
    /// layer's error when it cannot be read; the next call reads it again.
    uint32_t first(uint32_t counter);
    /// Records that id was handed out, so that no later first() returns it or one below.
    void taken(uint32_t id);
    /// Makes sure id lies below the end written in the file: when it does not, writes id +
    /// BlockSize (the highest id at most) as the new end through FILatomicFile, synced, before
    /// returning. Throws the file layer's error when the file cannot be written, and
    /// "The record ids are used up." (0x80000100) for the highest 32-bit id; the id must then
    /// not be used.
    void reserve(uint32_t id);

    /// The file's path.
    const COLstring& path() const;

    KOVArecordIdBlock(const KOVArecordIdBlock&) = delete;
    KOVArecordIdBlock& operator=(const KOVArecordIdBlock&) = delete;

private:
    explicit KOVArecordIdBlock(const COLstring& path);
    /// Reads the end from the file once. Guard held.
    void load();

    COLstring Path;
    /// Held by reserve across its write, so that writes follow each other.
    std::mutex WriteGuard;
    /// Held briefly over the members below.
    std::mutex Guard;
    bool Loaded = false;
    /// The end written in the file: ids below it may be used.
    uint32_t End = 0;
    /// The id after the last one taken in this process.
    uint32_t Next = 0;
};
