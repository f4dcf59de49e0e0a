// FILdirEnumerator.cpp - lists the entries of one directory that match a pattern.
#include "FILdirEnumerator.h"

#include "COLdateTime.h"
#include "COLerror.h"
#include "PLTerror.h"
#include "PLTfileSystem.h"

#include <atomic>

// Walks the entries that match one pattern through a platform search handle. moveToFirst starts
// the search and already holds the first match; getFile hands that one out, then calls advance for
// each later one. The attribute, size and time methods read the entry held at that moment, so they
// belong to the name getFile gave last and must be asked before the next call.
struct FILdirEnumerator::Member {
    COLstring Pattern;
    bool DirectoriesOnly = false;
    PLTfindData Entry;
    bool HasEntry = false;
    PLTsearchHandle Search = 0;
    /// Set by moveToFirst: the next getFile gives the entry already found.
    bool First = false;
    /// The entry's times, converted when asked for.
    COLdateTime Creation;
    COLdateTime LastAccess;
    COLdateTime LastWrite;
};

namespace {

// A static inside the function is made on first use, so an enumerator built during static
// initialization finds it ready. It is atomic because enumerators on several threads share it.
std::atomic<uint64_t>& listingCounter() {
    static std::atomic<uint64_t> counter{0};
    return counter;
}

} // namespace

// Counts every moveToFirst, the constructor's included, even when the search finds nothing.
uint64_t FILdirEnumerator::listingsStarted() { return listingCounter().load(); }

FILdirEnumerator::FILdirEnumerator(const COLstring& pattern, bool directoriesOnly) : pMember(new Member) {
    pMember->Pattern = pattern;
    pMember->DirectoriesOnly = directoriesOnly;
    // The search runs before the first getFile. A pattern without a match does not throw here;
    // getFile then returns false.
    moveToFirst();
}

FILdirEnumerator::~FILdirEnumerator() {
    // Our handles cannot go stale, so a close cannot fail; a destructor must not throw anyway.
    if (pMember->Search != 0) {
        PLTfindClose(pMember->Search);
    }
}

void FILdirEnumerator::moveToFirst() {
    ++listingCounter();
    pMember->First = true;
    // Assumed until the search or advance() says otherwise; a match found at once leaves it as set
    // here.
    pMember->HasEntry = true;
    if (pMember->Search != 0) {
        const PLTsearchHandle search = pMember->Search;
        // Cleared before the close, so that a throw leaves no old handle for the destructor to
        // close again.
        pMember->Search = 0;
        if (!PLTfindClose(search)) {
            COLthrowSystemError("::FindClose(SearchHandle)  Failed", __LINE__, __FILE__);
        }
    }
    pMember->Entry = PLTfindData();
    pMember->Search = PLTfindFirstFile(pMember->Pattern.c_str(), pMember->Entry);
    if (pMember->Search == 0) {
        pMember->HasEntry = false;
        pMember->Entry = PLTfindData();
        return;
    }
    // The first match may be a file. With files a and b before directory c, advance() stops at c,
    // and since First is still set, the first getFile gives c.
    if (pMember->DirectoriesOnly && !isDirectory()) {
        advance();
    }
}

void FILdirEnumerator::advance() {
    if (pMember->Search == 0) {
        pMember->HasEntry = false;
        return;
    }
    for (;;) {
        if (!PLTfindNextFile(pMember->Search, pMember->Entry)) {
            // The end of the listing also arrives as a failed call; only another error code is
            // thrown.
            if (PLTlastError() != PLT_ERROR_NO_MORE_FILES) {
                COLstring text("FindNextFile failed on ");
                text += pMember->Pattern;
                COLthrowSystemError(text.c_str(), __LINE__, __FILE__);
            }
            pMember->HasEntry = false;
            return;
        }
        if (!pMember->DirectoriesOnly || isDirectory()) {
            pMember->HasEntry = true;
            return;
        }
    }
}

bool FILdirEnumerator::getFile(COLstring& name) {
    if (pMember->First) {
        pMember->First = false;
    } else {
        advance();
    }
    if (!pMember->HasEntry) {
        return false;
    }
    const std::string& found = pMember->Entry.Name;
    name = COLstring(found.c_str(), 0, static_cast<uint32_t>(found.size()));
    return true;
}

bool FILdirEnumerator::isDirectory() const {
    return (pMember->Entry.Attributes & PLT_FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FILdirEnumerator::isReadOnly() const {
    return (pMember->Entry.Attributes & PLT_FILE_ATTRIBUTE_READONLY) != 0;
}

bool FILdirEnumerator::isHidden() const {
    return (pMember->Entry.Attributes & PLT_FILE_ATTRIBUTE_HIDDEN) != 0;
}

bool FILdirEnumerator::isSymbolicLink() const {
    // Independent of isDirectory(): an entry may carry both bits, and FILcopy tests for both to
    // stay out of linked directories.
    return (pMember->Entry.Attributes & PLT_FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

uint64_t FILdirEnumerator::fileSize() const { return pMember->Entry.Size; }

const COLdateTime& FILdirEnumerator::creationTime() const {
    // Converted anew on each call into Member, which a const method can change through the
    // pointer. The returned reference lives as long as the enumerator, but its value changes when
    // this is called again on a later entry.
    pMember->Creation = COLfileTime{pMember->Entry.CreationTime};
    return pMember->Creation;
}

const COLdateTime& FILdirEnumerator::lastAccessTime() const {
    pMember->LastAccess = COLfileTime{pMember->Entry.LastAccessTime};
    return pMember->LastAccess;
}

const COLdateTime& FILdirEnumerator::lastWriteTime() const {
    pMember->LastWrite = COLfileTime{pMember->Entry.LastWriteTime};
    return pMember->LastWrite;
}

// Returned by value, so the result stays the same when the enumerator moves on.
COLfileTime FILdirEnumerator::lastWriteFileTime() const { return COLfileTime{pMember->Entry.LastWriteTime}; }

COLfileTime FILdirEnumerator::creationFileTime() const { return COLfileTime{pMember->Entry.CreationTime}; }

uint64_t FILdirEnumerator::fileId() const { return pMember->Entry.FileId; }
