// KOVArecordIdBlock.cpp - record ids reserved on disk in blocks.
#include "KOVArecordIdBlock.h"

#include "COLerror.h"
#include "COLostream.h"
#include "FILatomicFile.h"
#include "PLTerror.h"
#include "PLTstateFiles.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

const uint32_t FormatErrorCode = 0x80000100;
const uint32_t HighestId = 0xFFFFFFFF;

// Allocated once and never deleted, so the mutex can still be locked while the process's statics
// are being destroyed.
std::mutex& tableGuard() {
    static std::mutex* const Guard = new std::mutex;
    return *Guard;
}

// Parses "<digits>" with an optional line end; false for anything else or beyond 32 bits.
bool parseEnd(const std::string& text, uint32_t& end) {
    size_t length = text.size();
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) {
        --length;
    }
    // The highest id, 4294967295, has ten digits; the bound also keeps the 64-bit value below from
    // overflowing.
    if (length == 0 || length > 10) {
        return false;
    }
    uint64_t value = 0;
    for (size_t index = 0; index < length; ++index) {
        if (text[index] < '0' || text[index] > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(text[index] - '0');
    }
    if (value > HighestId) {
        return false;
    }
    end = static_cast<uint32_t>(value);
    return true;
}

} // namespace

const char* const KOVArecordIdBlock::FileName = "RecordIds";

KOVArecordIdBlock::KOVArecordIdBlock(const COLstring& path) : Path(path) {}

KOVArecordIdBlock& KOVArecordIdBlock::of(const COLstring& path) {
    // Blocks live as long as the process: a listener may still hold one while statics go.
    static auto* const Table = new std::map<std::string, KOVArecordIdBlock*>;
    std::lock_guard<std::mutex> lock(tableGuard());
    // Keyed by the path's exact text: callers share a block and its locks only when they spell the
    // path alike.
    KOVArecordIdBlock*& block = (*Table)[std::string(path.c_str(), path.size())];
    if (block == nullptr) {
        block = new KOVArecordIdBlock(path);
    }
    return *block;
}

const COLstring& KOVArecordIdBlock::path() const { return Path; }

// Called with Guard held. A missing file counts as nothing reserved, so End stays as it was; any
// other failure throws with Loaded still false, and the next call reads again.
void KOVArecordIdBlock::load() {
    if (Loaded) {
        return;
    }
    std::string content;
    if (!PLTreadWholeFile(std::string(Path.c_str(), Path.size()), content)) {
        if (PLTlastError() != PLT_ERROR_FILE_NOT_FOUND) {
            COLthrowSystemError(("Trying to read the file '" + Path + "'").c_str(), __LINE__, __FILE__);
        }
        Loaded = true;
        return;
    }
    uint32_t end = 0;
    if (!parseEnd(content, end)) {
        throw COLerror("The file '" + Path + "' does not hold a record id.", __LINE__, __FILE__,
                       FormatErrorCode);
    }
    End = end;
    // Ids below the stored end may have been used by an earlier run, so numbering resumes at it: a
    // file holding 5000 makes 5000 the lowest id offered, even if few below it were used.
    Next = std::max(Next, end);
    Loaded = true;
}

uint32_t KOVArecordIdBlock::first(uint32_t counter) {
    std::lock_guard<std::mutex> lock(Guard);
    load();
    return std::max(counter, Next);
}

void KOVArecordIdBlock::taken(uint32_t id) {
    std::lock_guard<std::mutex> lock(Guard);
    // For the highest id, id + 1 would wrap to 0.
    if (id != HighestId) {
        Next = std::max(Next, id + 1);
    }
}

// WriteGuard lets one caller at a time extend the file, while Guard is released during the disk
// write so that first and taken need not wait for it.
void KOVArecordIdBlock::reserve(uint32_t id) {
    std::lock_guard<std::mutex> writing(WriteGuard);
    {
        std::lock_guard<std::mutex> lock(Guard);
        load();
        if (id < End) {
            return;
        }
    }
    if (id == HighestId) {
        throw COLerror("The record ids are used up.", __LINE__, __FILE__, FormatErrorCode);
    }
    // The end is exclusive and capped instead of wrapping, so the highest id itself is never
    // reserved.
    const uint32_t end = HighestId - id < BlockSize ? HighestId : id + BlockSize;
    FILatomicFile file(Path);
    COLostream out(file);
    out << end << newline << flush;
    file.commit();
    std::lock_guard<std::mutex> lock(Guard);
    // Raised only after the commit: if writing throws, End is unchanged and the next reserve tries
    // again.
    End = std::max(End, end);
}
