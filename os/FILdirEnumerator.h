// FILdirEnumerator.h - lists the entries of one directory that match a pattern.
//
// The pattern is a directory, "/" and a name pattern: "dir/*" or "dir/*.*" list everything,
// "dir/*.hl7" the names ending in ".hl7" (case-insensitively). Entries come sorted by name,
// case-insensitively; "." and ".." never come; a directory that does not exist lists nothing.
// The entries are those present when the listing (re)starts; one removed since is skipped.
#pragma once

#include "COLstring.h"

#include <cstdint>
#include <memory>

class COLdateTime;
struct COLfileTime;

class FILdirEnumerator {
public:
    /// Stores the pattern and the flag, then moveToFirst. With directoriesOnly, only
    /// directories (and links to directories) are listed.
    FILdirEnumerator(const COLstring& pattern, bool directoriesOnly);
    /// Ends the search.
    ~FILdirEnumerator();
    FILdirEnumerator(const FILdirEnumerator&) = delete;
    FILdirEnumerator& operator=(const FILdirEnumerator&) = delete;

    /// Starts the listing again: the next getFile gives the first entry.
    void moveToFirst();
    /// How many listings the process has started (constructions and moveToFirst calls): lets a
    /// test see which work lists directories.
    static uint64_t listingsStarted();
    /// True with the next entry's name (the name alone, without the directory); false at the
    /// end, name untouched. The first call after moveToFirst gives the first entry. Throws the
    /// system error "FindNextFile failed on <pattern>" when the search fails otherwise.
    bool getFile(COLstring& name);

    // The entry getFile gave last (the first entry right after moveToFirst).

    /// A directory, or a symbolic link to one.
    bool isDirectory() const;
    /// The process may not write the entry.
    bool isReadOnly() const;
    /// The name starts with ".".
    bool isHidden() const;
    /// The entry is a symbolic link; isDirectory, the size and the times are then its target's.
    /// Removal walks use it never to enter a linked directory.
    bool isSymbolicLink() const;
    /// The size in bytes (0 for a directory).
    uint64_t fileSize() const;
    /// When the entry was made, in local time: its birth time where the file system keeps one,
    /// else its last write time.
    const COLdateTime& creationTime() const;
    /// When the entry was last read, in local time.
    const COLdateTime& lastAccessTime() const;
    /// When the entry was last written, in local time.
    const COLdateTime& lastWriteTime() const;
    /// The same as the platform's file time, to the full precision the file system keeps:
    /// two writes within one second still differ here.
    COLfileTime lastWriteFileTime() const;
    /// The creation time as the platform's file time, to the full precision the file system
    /// keeps, in no time zone: what orders entries made within one second, or across a clock change.
    COLfileTime creationFileTime() const;
    /// The entry's number on its file system: an entry made anew under the same name has another.
    uint64_t fileId() const;

private:
    /// Moves to the next entry that the flag lets through.
    void advance();

    struct Member;
    std::unique_ptr<Member> pMember;
};
