// HTPuploadedFile.cpp - one file that a browser sent in a multipart form.
#include "HTPuploadedFile.h"

#include "FILcontained.h"

// Holds one uploaded file: its reduced name, its type as the sender gave it, and a buffer that
// starts empty and that callers fill through bytes().
struct HTPuploadedFile::Member {
    COLstring FileName;
    COLstring ContentType;
    COLbinaryBuffer Bytes{0};
};

HTPuploadedFile::HTPuploadedFile(const COLstring& sentName, const COLstring& contentType)
    : pMember(new Member) {
    pMember->FileName = plainFileName(sentName);
    pMember->ContentType = contentType;
}

HTPuploadedFile::~HTPuploadedFile() = default;

COLstring HTPuploadedFile::plainFileName(const COLstring& sentName) {
    // Browsers on Windows send the whole path; either separator may appear.
    const char* text = sentName.c_str();
    const uint32_t length = sentName.size();
    uint32_t start = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] == '/' || text[i] == '\\') {
            // The last separator wins: in "C:\docs\a.txt" it is at 7, so start ends as 8 and the
            // name is "a.txt".
            start = i + 1;
        }
    }
    COLstring name = sentName.substr(start, COLstring::npos);
    // A name that FILisPlainName rejects becomes empty instead of raising an error, so callers
    // must expect an empty fileName.
    return FILisPlainName(name) ? name : COLstring();
}

const COLstring& HTPuploadedFile::fileName() const { return pMember->FileName; }

const COLstring& HTPuploadedFile::contentType() const { return pMember->ContentType; }

COLbinaryBuffer& HTPuploadedFile::bytes() { return pMember->Bytes; }

const COLbinaryBuffer& HTPuploadedFile::bytes() const { return pMember->Bytes; }
