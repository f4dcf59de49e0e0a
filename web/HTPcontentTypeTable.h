// HTPcontentTypeTable.h - the server's content types by file-name extension.
//
// The HTTP server owns one table and its responses look their "Content-Type" up in it. The
// lookup is exact ("PNG" is not "png"); an extension that the table lacks, the empty one
// included, gives "application/octet-stream".
#pragma once

#include "COLstring.h"

#include <memory>

class HTPcontentTypeTable {
public:
    /// The table with the server's rows: html, txt, css, gif, jpg, jpeg, bmp, png.
    HTPcontentTypeTable();
    ~HTPcontentTypeTable();
    HTPcontentTypeTable(const HTPcontentTypeTable&) = delete;
    HTPcontentTypeTable& operator=(const HTPcontentTypeTable&) = delete;

    /// Adds a row, or replaces the type of an extension that is there.
    void addContentType(const COLstring& extension, const COLstring& type);
    /// The type for the extension (without its dot); "application/octet-stream" when absent.
    COLstring contentType(const COLstring& extension) const;

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
