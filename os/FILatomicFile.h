// FILatomicFile.h - a whole file written in one step: readers see the old content or the new.
//
//   FILatomicFile file(path, FILbinaryFile::PrivatePermissions);
//   COLostream stream(file);
//   stream << "<passwords>" << newline;
//   file.commit();
//
// Every whole file the service writes (Configuration.xml, the files for KOVA MS, the message
// files handed to it) goes through this class. It collects the bytes written into it; commit
// puts them into a temporary file in the target's directory, syncs it, renames it over the
// target and syncs the directory, so a crash at any moment leaves the old file or the new one,
// never part of one. commitNew does the same but never replaces a file that exists. A writer
// destroyed without a commit writes nothing. This is the one place that renames over an
// existing file. One thread uses an object at a time.
#pragma once

#include "COLsink.h"
#include "COLstring.h"

#include <cstdint>
#include <memory>

class FILatomicFile : public COLsink {
public:
    /// The permission bits of an ordinary file the service writes.
    static constexpr unsigned PublicPermissions = 0644;
    /// The permission bits of a file that holds patient data (a message and its descriptor):
    /// the owner and its group, as the service log.
    static constexpr unsigned ExchangePermissions = 0640;
    /// How a commit's temporary file is named: this text and six random characters. A crash
    /// during a commit may leave one behind.
    static const char* const TemporaryPrefix;

    /// A writer for the file at path, which a commit gives exactly the permission bits given
    /// (the umask does not apply): PublicPermissions, or FILbinaryFile::PrivatePermissions for
    /// a file that holds secrets. Failed precondition "permissions <= 0777".
    explicit FILatomicFile(const COLstring& path, unsigned permissions = PublicPermissions);
    /// Drops what was collected; the target is not touched.
    ~FILatomicFile() override;

    FILatomicFile(const FILatomicFile&) = delete;
    FILatomicFile& operator=(const FILatomicFile&) = delete;

    /// Collects the bytes; returns count. Nothing reaches the disk before a commit.
    uint32_t write(const void* data, uint32_t count) override;

    /// Writes what was collected as the file's whole content, replacing the file when it
    /// exists. A missing directory of the file is made first, as a file open for writing does.
    /// Throws "Could not replace the file '<path>': " and the runtime's message, with its error
    /// number as code; the old file is then as it was. The content stays collected, so a
    /// failed commit may be tried again.
    void commit();
    /// As commit, but an existing file is never replaced: that throws "Could not create the
    /// file '<path>': File exists" (code EEXIST) and leaves the file as it was.
    void commitNew();

    /// The target's path, as given.
    const COLstring& path() const;

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
