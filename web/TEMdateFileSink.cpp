// TEMdateFileSink.cpp - a byte sink that writes into one file per calendar day.
#include "TEMdateFileSink.h"

#include "COLdateTime.h"
#include "COLerror.h"
#include "COLostream.h"
#include "FILbinaryFile.h"
#include "FILfilePath.h"

#include <string>

namespace {

// The sink's failures go to standard error and nowhere else.
void tell(const char* what, const COLerror& error) {
    COLcerr << what << error.Description() << newline << ::flush;
}

} // namespace

struct TEMdateFileSink::Member {
    // Null until the first write and after a failed opening; either way the next write tries to
    // open a file.
    std::unique_ptr<FILbinaryFile> File;
    int Day = 0;
    int Month = 0;
    int Year = 0;
    // True while nothing has been written since the last flush; only then may a change of day
    // switch files.
    bool Flushed = true;
    COLstring Directory;
    COLstring Prefix;
    COLstring Extension;
    std::function<COLdateTime()> Clock = [] { return COLdateTime::currentTime(); };
};

TEMdateFileSink::TEMdateFileSink(FILfilePath& directory, const COLstring& prefix, const COLstring& extension)
    : pMember(new Member) {
    // The path is completed once, here, and openNewFile works from the stored text, so the
    // caller's path object is not needed later.
    directory.completeFilePath(pMember->Directory);
    pMember->Prefix = prefix;
    pMember->Extension = extension;
}

TEMdateFileSink::~TEMdateFileSink() = default;

void TEMdateFileSink::setClock(std::function<COLdateTime()> clock) { pMember->Clock = std::move(clock); }

uint32_t TEMdateFileSink::write(const void* data, uint32_t count) {
    // Read once, so the test for a new day and the date in the file name agree even when midnight
    // falls between them.
    const COLdateTime now = pMember->Clock();
    if (needsNewFile(now)) {
        try {
            openNewFile(now);
        } catch (const COLerror& error) {
            pMember->File.reset();
            tell("Error while creating new date file sink: ", error);
        }
    }
    if (pMember->File) {
        try {
            pMember->File->write(data, count);
            pMember->Flushed = false;
        } catch (const COLerror& error) {
            tell("Error while writing to date file sink: ", error);
        }
    }
    // The full count is returned even when the bytes were lost, so the caller sees no short write.
    return count;
}

void TEMdateFileSink::flush() {
    if (pMember->File) {
        pMember->File->flush();
        pMember->Flushed = true;
    }
}

// An entry begun at 23:59 and not yet flushed stays in the old file at 00:00; the first write
// after its flush gets true here. Any differing date counts, also an earlier one after the clock
// is set back.
bool TEMdateFileSink::needsNewFile(const COLdateTime& now) const {
    if (!pMember->File) {
        return true;
    }
    if (now.day() == pMember->Day && now.month() == pMember->Month && now.year() == pMember->Year) {
        return false;
    }
    return pMember->Flushed;
}

void TEMdateFileSink::openNewFile(const COLdateTime& now) {
    if (pMember->File) {
        // Moved out first, so File is already null if a later step throws; the old file object is
        // gone before the new one is made.
        std::unique_ptr<FILbinaryFile> old = std::move(pMember->File);
        old->flush();
    }
    pMember->Day = now.day();
    pMember->Month = now.month();
    pMember->Year = now.year();
    // Prefix "web" and extension "log" on 5 March 2024 give "web_2024_3_5.log".
    const std::string name = std::string(pMember->Prefix.c_str()) + "_" + std::to_string(pMember->Year) +
                             "_" + std::to_string(pMember->Month) + "_" + std::to_string(pMember->Day) + "." +
                             pMember->Extension.c_str();
    FILfilePath path;
    path.setCurrentDirectory(pMember->Directory.c_str());
    path.setFileName(name.c_str());
    COLstring complete;
    path.completeFilePath(complete);
    // Kept in a local until open has succeeded, so File never holds a file that failed to open.
    std::unique_ptr<FILbinaryFile> file(new FILbinaryFile);
    file->open(complete, FILbinaryFile::Append);
    pMember->File = std::move(file);
}
