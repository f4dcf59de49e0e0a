// HTPuploadedFile.h - one file that a browser sent in a multipart form.
//
// The request (HTPrequest) makes one for every part of a "multipart/form-data" body that names
// a file, and owns it. The name that the browser sent comes from outside: only its last
// component is kept, so a name never carries a directory, and a name that is no plain file name
// ("", ".", "..") is kept as the empty name.
#pragma once

#include "COLbinaryBuffer.h"
#include "COLstring.h"

#include <memory>

class HTPuploadedFile {
public:
    /// A file without bytes. sentName is the name as the browser sent it; contentType the part's
    /// declared type, blanks already removed by the caller.
    HTPuploadedFile(const COLstring& sentName, const COLstring& contentType);
    ~HTPuploadedFile();
    HTPuploadedFile(const HTPuploadedFile&) = delete;
    HTPuploadedFile& operator=(const HTPuploadedFile&) = delete;

    /// The last component of a sent name, after either "/" or "\" ("D:\Reports\report.txt"
    /// gives "report.txt"); empty when that component is no plain name (FILisPlainName).
    static COLstring plainFileName(const COLstring& sentName);

    /// The file's name: plainFileName of the name sent.
    const COLstring& fileName() const;
    /// The declared content type without blanks; empty when the part declared none.
    const COLstring& contentType() const;
    /// The file's bytes, exactly as sent.
    COLbinaryBuffer& bytes();
    const COLbinaryBuffer& bytes() const;

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
