// KOVAuserFile.h - a file that a user names in a form, opened once and checked on what was opened.
//
//   KOVAuserFile file(path, KOVAuserFile::NoLimit);
//   if (file.check() == KOVAuserFile::Check::Usable) { ... file.read() ... }
//
// A form that takes a file's name (an engine definition, a key store) must not take a FIFO that
// would block the reader, a device, a file that the kernel makes (the process's environment) or
// a file of the service's own, which the form would copy or hand on. The checks are made on the
// opened file, so a link cannot lead past them; the bytes, when wanted, come from that same file.
#pragma once

#include "COLstring.h"

#include <cstdint>
#include <memory>
#include <string>

class KOVAuserFile {
public:
    /// No size limit.
    static constexpr uint64_t NoLimit = UINT64_MAX;

    /// What the file at the path is to the caller.
    enum class Check {
        Usable,   ///< a stored regular file that may be read
        NotAFile, ///< nothing that can be opened there, or no regular file
        Refused,  ///< a kernel-made file or one of the service's own files
        TooLarge, ///< a stored regular file longer than the limit
    };

    /// Opens the file at path and checks it. The service's own files are Configuration.xml,
    /// ConfigurationKey, RecordIds and Installation.conf in the executable's directory, compared
    /// by file identity, so no other name of them passes either; maxSize is in bytes.
    KOVAuserFile(const COLstring& path, uint64_t maxSize);
    /// Closes the file.
    ~KOVAuserFile();

    KOVAuserFile(const KOVAuserFile&) = delete;
    KOVAuserFile& operator=(const KOVAuserFile&) = delete;

    /// The result of the checks.
    Check check() const;

    /// The whole content of the opened file; only for a usable one. Throws a COLerror
    /// (0x80000100) "The file <path> cannot be read: <reason>" when reading fails or the file
    /// has grown past the limit since it was opened.
    std::string read();

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
